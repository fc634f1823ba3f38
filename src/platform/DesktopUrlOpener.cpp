/*
 * Checks a URL against SecureTransport::allowsUrl and only then passes it to XdgOpen, returning
 * its result; a refused URL resolves false and starts nothing.
 */
#include "platform/DesktopUrlOpener.h"

#include "foundation/base/SecureTransport.h"

namespace velbrook {

DesktopUrlOpener::DesktopUrlOpener(std::chrono::milliseconds patience) : m_desktop(patience) {}

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url)
{
    if (!SecureTransport::allowsUrl(url)) {
        co_return false;
    }
    QCoro::Task<bool> opening = m_desktop.open(url);
    const bool opened = co_await std::move(opening);
    co_return opened;
}

} // namespace velbrook
