#pragma once

#include <QUrl>

#include <QCoro/QCoroTask>

namespace velbrook {

// Opens a web page in the user's browser. Tests put a recording stand-in in its place.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True once a browser took the page; false when the address is refused or nothing on
    // the desktop could open it. Never blocks: the answer may take a few seconds.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

} // namespace velbrook
