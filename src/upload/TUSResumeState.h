#pragma once

#include <QUrl>

namespace velbrook {

// Where a resumable upload stands: its upload resource and the bytes the server holds.
// The caller stores every reported state so that a later call can continue from it.
struct TUSResumeState {
    QUrl uploadURL;
    qint64 uploadedBytes = 0;

    bool operator==(const TUSResumeState &) const = default;
};

} // namespace velbrook
