/*
 * Finds the deployment's information file and reads it as a JSON object. string() calls
 * dictionary(), which calls filePath(), so each lookup finds the path again and reads the file
 * again.
 */
#include "foundation/base/BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace velbrook {

namespace {
const char infoFileName[] = "velbrook-info.json";

QString executableFolder()
{
    // Without an application object, the folder comes from the /proc/self/exe link, resolved to
    // its real location.
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}
} // namespace

QString BundleInfo::filePath()
{
    const QString fromEnvironment = qEnvironmentVariable("VELBROOK_INFO_FILE");
    // A set variable wins even when its file does not exist; dictionary() then returns an empty
    // object.
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    const QDir folder(executableFolder());
    const QString beside = folder.filePath(QLatin1String(infoFileName));
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    return QDir::cleanPath(folder.filePath(QStringLiteral("../share/velbrook/")) + u'/' +
                           QLatin1String(infoFileName));
}

QJsonObject BundleInfo::dictionary()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unreadable file gives an empty object, so string() returns nothing for
        // every key.
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::optional<QString> BundleInfo::string(const QString &key)
{
    const QJsonValue value = dictionary().value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace velbrook
