#pragma once

#include "platform/UrlOpener.h"

namespace velbrook {

// The desktop's default browser. Only web addresses that pass the transport rule are
// opened: any other scheme would start whatever local handler claims it.
class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

} // namespace velbrook
