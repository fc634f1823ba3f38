/*
 * Decides which statuses are redirects and where a Location header may send the download. It
 * refuses any target that breaks the transport rules of the address it came from.
 */
#include "client/DownloadRedirect.h"

#include "foundation/base/SecureTransport.h"

namespace velbrook {

bool DownloadRedirect::isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<QUrl> DownloadRedirect::target(const QUrl &from, const QByteArray &location)
{
    if (location.isEmpty()) {
        return std::nullopt;
    }
    // StrictMode makes a malformed header fail as invalid instead of being repaired, so it yields
    // none.
    const QUrl reference = QUrl::fromEncoded(location, QUrl::StrictMode);
    if (!reference.isValid()) {
        return std::nullopt;
    }
    const QUrl next = from.resolved(reference);
    if (!SecureTransport::allowsUrl(next) || !next.userName().isEmpty() || !next.password().isEmpty()) {
        return std::nullopt;
    }
    // Only https to http is refused; an allowed http start may move on to https.
    if (from.scheme() == u"https" && next.scheme() != u"https") {
        return std::nullopt;
    }
    return next;
}

} // namespace velbrook
