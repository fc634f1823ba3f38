/*
 * Turns an endpoint text into a public key and an envelope address. It refuses any text
 * SecureTransport refuses, any key that is not alphanumeric and any project id that is not
 * numeric.
 */
#include "foundation/crash/CrashEndpoint.h"

#include "foundation/base/SecureTransport.h"

#include <QRegularExpression>

namespace velbrook {

std::optional<CrashEndpoint> CrashEndpoint::parse(const QString &raw)
{
    if (!SecureTransport::allows(raw)) {
        return std::nullopt;
    }
    const QUrl url(raw, QUrl::StrictMode);
    static const QRegularExpression keyPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]+")));
    static const QRegularExpression projectPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    const QString key = url.userName();
    QString path = url.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString project = path.mid(slash + 1);
    // For the path "/sub/42" the last slash is at 4 and the project is "42"; a path with no slash,
    // or one ending in a slash, is refused.
    if (!keyPattern.match(key).hasMatch() || slash < 0 || !projectPattern.match(project).hasMatch()) {
        return std::nullopt;
    }

    // The address is built from parts, so the user name holding the key never reaches it;
    // "/sub/42" becomes "/sub/api/42/envelope/".
    QUrl target;
    target.setScheme(url.scheme());
    target.setHost(url.host());
    target.setPort(url.port());
    target.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
    return CrashEndpoint{key, target};
}

QByteArray CrashEndpoint::authenticationHeader(const QString &client) const
{
    return QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2")
        .arg(client, publicKey)
        .toUtf8();
}

} // namespace velbrook
