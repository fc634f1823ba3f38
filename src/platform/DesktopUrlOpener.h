#pragma once

#include "platform/UrlOpener.h"
#include "platform/XdgOpen.h"

#include <chrono>

namespace velbrook {

// The desktop's default browser. Only web addresses that pass the transport rule are
// opened: any other scheme would start whatever local handler claims it.
class DesktopUrlOpener : public UrlOpener {
public:
    explicit DesktopUrlOpener(std::chrono::milliseconds patience = XdgOpen::defaultPatience);

    QCoro::Task<bool> open(QUrl url) override;

private:
    XdgOpen m_desktop;
};

} // namespace velbrook
