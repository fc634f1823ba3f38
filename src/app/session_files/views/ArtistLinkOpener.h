#pragma once

#include "platform/UrlOpener.h"

namespace velbrook {

// Opens the links an artist shared with a session in the user's browser. Those may be
// plain http to any host, which the app's own opener refuses, so this one accepts
// exactly the links a prep row offers to open (SessionPrepItem::externalURL): http or
// https, a host, no user name or password. Anything else (file:, a local handler's
// scheme) is never handed to the desktop.
class ArtistLinkOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;

    static bool accepts(const QUrl &url);
};

} // namespace velbrook
