#include "platform/DesktopUrlOpener.h"

#include "foundation/base/SecureTransport.h"

#include <QDesktopServices>

namespace velbrook {

bool DesktopUrlOpener::open(const QUrl &url)
{
    if (!SecureTransport::allowsUrl(url)) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace velbrook
