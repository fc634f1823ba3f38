/*
 * Reads settings from the information file through BundleInfo and falls back to the built-in
 * values when a key is missing, blank or unusable. It also names the per-user data folder of the
 * app group. Naming that folder is the one step here that throws instead of falling back.
 */
#include "foundation/base/VelbrookConfiguration.h"

#include "foundation/base/BundleInfo.h"
#include "foundation/base/SecureTransport.h"
#include "foundation/base/VelbrookError.h"

#include <QDir>

namespace velbrook {

namespace {
// A value holding only whitespace counts as missing, so a blank key gives the default.
std::optional<QString> trimmedNonEmpty(const QString &key)
{
    const auto value = BundleInfo::string(key);
    if (!value) {
        return std::nullopt;
    }
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}
} // namespace

QUrl VelbrookConfiguration::defaultAPIBaseURL()
{
    static const QUrl url(QStringLiteral("https://velbrook.com"));
    return url;
}

QUrl VelbrookConfiguration::forgotPasswordURL()
{
    static const QUrl url(QStringLiteral("https://velbrook.com/forgot-password"));
    return url;
}

QMap<QString, QString> VelbrookConfiguration::storageHostMap()
{
    static const QMap<QString, QString> map{
        {QStringLiteral("auth.velbrook.com"), QStringLiteral("velbrook.storage.supabase.co")}};
    return map;
}

QUrl VelbrookConfiguration::apiBaseURL()
{
    const auto raw = BundleInfo::string(QStringLiteral("VelbrookAPIBaseURL"));
    // An address SecureTransport refuses, such as plain http to a remote host, gives the built-in
    // address without any error.
    if (raw && SecureTransport::allows(*raw)) {
        return QUrl(*raw, QUrl::StrictMode);
    }
    return defaultAPIBaseURL();
}

QString VelbrookConfiguration::appGroupIdentifier()
{
    return trimmedNonEmpty(QStringLiteral("VelbrookAppGroup")).value_or(builtInAppGroupIdentifier());
}

std::optional<QString> VelbrookConfiguration::keychainAccessGroup()
{
    return trimmedNonEmpty(QStringLiteral("VelbrookKeychainAccessGroup"));
}

QString VelbrookConfiguration::sharedContainerURL()
{
    const QString group = appGroupIdentifier();
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, and
    // ~/.local/share under the home folder is used instead.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        const QString home = QDir::homePath();
        dataHome = home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
    }
    // The group name comes from the information file: it must name one folder, not a path.
    const bool usableGroup = !group.contains(u'/') && group != u"." && group != u".." && !group.contains(QChar(0));
    if (dataHome.isEmpty() || !usableGroup) {
        throw VelbrookError::configuration(QStringLiteral(
            "Velbrook’s shared upload container is unavailable. Reinstall the app or check its signing configuration."));
    }
    // cleanPath folds a doubled slash, so data home "/d/" and group "g" give "/d/g".
    return QDir::cleanPath(dataHome + u'/' + group);
}

} // namespace velbrook
