#pragma once

#include <QUrl>

namespace velbrook {

// Opens a web page in the user's browser. Tests put a recording stand-in in its place.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True when the page was handed to the browser.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace velbrook
