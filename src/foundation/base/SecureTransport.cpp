/*
 * Decides whether an address may carry secrets. allows reads the scheme from the raw text with a
 * case-sensitive match and parses the text strictly, then hands the QUrl to allowsUrl, which
 * admits https with a host and plain http only when isLoopbackHost accepts the host.
 */
#include "foundation/base/SecureTransport.h"

#include <QHostAddress>

namespace velbrook {

namespace {
QString rawScheme(const QString &raw)
{
    // A colon at position 0, or no colon at all, gives no scheme, so ":x" and "host" are refused.
    const qsizetype colon = raw.indexOf(u':');
    return colon <= 0 ? QString() : raw.left(colon);
}
} // namespace

bool SecureTransport::isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    QString bare = host;
    if (bare.startsWith(u'[') && bare.endsWith(u']')) {
        // Bracketed IPv6 text such as "[::1]" is unwrapped to "::1" before QHostAddress reads it.
        bare = bare.mid(1, bare.size() - 2);
    }
    QHostAddress address;
    return address.setAddress(bare) && address.isLoopback();
}

bool SecureTransport::allowsUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme();
    if (scheme == u"https") {
        return true;
    }
    return scheme == u"http" && isLoopbackHost(url.host());
}

bool SecureTransport::allows(const QString &rawAddress)
{
    const QString scheme = rawScheme(rawAddress);
    if (scheme != u"https" && scheme != u"http") {
        return false;
    }
    const QUrl url(rawAddress, QUrl::StrictMode);
    return allowsUrl(url);
}

} // namespace velbrook
