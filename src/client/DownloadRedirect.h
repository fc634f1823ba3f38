#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace velbrook {

// The redirects a prep download follows. The download is a plain GET without the
// client's credentials or cookies, so a redirect is followed under the rules of the first
// address: https (plain http only to this machine's loopback), never from https down to
// http, never to an address that carries a user name or password, and only so often.
class DownloadRedirect {
public:
    // Redirects followed on the way to one file; the answer after the last must be it.
    static constexpr int maxHops = 5;

    // The statuses that send a GET elsewhere with a Location.
    static bool isRedirect(int status);

    // Where the answer from `from` with this Location header sends the download (a
    // relative reference is resolved against `from`); none when it may not go there.
    static std::optional<QUrl> target(const QUrl &from, const QByteArray &location);
};

} // namespace velbrook
