#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <QUrl>

namespace velbrook::test {

// Keeps every address it is asked to open, and every answer it gave, and answers at once;
// `succeeds` false makes it refuse, as a desktop without a browser does. With `passTo`
// set, the answer is that opener's instead (the desktop's real one, over a stand-in
// xdg-open), when it comes.
class RecordingUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        if (!passTo) {
            answers.append(succeeds);
            co_return succeeds;
        }
        QCoro::Task<bool> opening = passTo->open(url);
        const bool answer = co_await std::move(opening);
        answers.append(answer);
        co_return answer;
    }

    QList<QUrl> opened;
    QList<bool> answers;
    bool succeeds = true;
    UrlOpener *passTo = nullptr;
};

} // namespace velbrook::test
