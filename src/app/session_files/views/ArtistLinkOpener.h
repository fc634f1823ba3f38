#pragma once

#include "platform/UrlOpener.h"
#include "platform/XdgOpen.h"

#include <chrono>

namespace velbrook {

// Opens the links an artist shared with a session in the user's browser. Those may be
// plain http to any host, which the app's own opener refuses, so this one accepts
// exactly the links a prep row offers to open (SessionPrepItem::externalURL): http or
// https, a host, no user name or password. Anything else (file:, a local handler's
// scheme) is never handed to the desktop.
class ArtistLinkOpener final : public UrlOpener {
public:
    explicit ArtistLinkOpener(std::chrono::milliseconds patience = XdgOpen::defaultPatience);

    QCoro::Task<bool> open(QUrl url) override;

    static bool accepts(const QUrl &url);

private:
    XdgOpen m_desktop;
};

} // namespace velbrook
