/*
 * Lets only prep-link URLs reach the desktop opener, then passes on the opener's answer.
 */
#include "app/session_files/views/ArtistLinkOpener.h"

#include "foundation/api/SessionPrepItem.h"

namespace velbrook {

ArtistLinkOpener::ArtistLinkOpener(std::chrono::milliseconds patience) : m_desktop(patience) {}

bool ArtistLinkOpener::accepts(const QUrl &url)
{
    // A throwaway link item makes this check exactly the one a prep row uses to offer its link.
    SessionPrepItem link;
    link.kind = SessionPrepItem::Kind::link;
    link.url = url;
    return link.externalURL().has_value();
}

QCoro::Task<bool> ArtistLinkOpener::open(QUrl url)
{
    if (!accepts(url)) {
        co_return false;
    }
    QCoro::Task<bool> opening = m_desktop.open(url);
    const bool opened = co_await std::move(opening);
    co_return opened;
}

} // namespace velbrook
