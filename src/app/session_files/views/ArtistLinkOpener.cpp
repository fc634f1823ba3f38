#include "app/session_files/views/ArtistLinkOpener.h"

#include "foundation/api/SessionPrepItem.h"

#include <QDesktopServices>

namespace velbrook {

bool ArtistLinkOpener::accepts(const QUrl &url)
{
    SessionPrepItem link;
    link.kind = SessionPrepItem::Kind::link;
    link.url = url;
    return link.externalURL().has_value();
}

bool ArtistLinkOpener::open(const QUrl &url)
{
    return accepts(url) && QDesktopServices::openUrl(url);
}

} // namespace velbrook
