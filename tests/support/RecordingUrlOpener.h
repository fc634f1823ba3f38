#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <QUrl>

namespace velbrook::test {

// Keeps every address it is asked to open; `succeeds` false makes it refuse, as a
// desktop without a browser does.
class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return succeeds;
    }

    QList<QUrl> opened;
    bool succeeds = true;
};

} // namespace velbrook::test
