#pragma once

#include "app/session_files/model/SessionAudioPreviewLoading.h"
#include "app/session_files/model/SessionFilesDeleting.h"
#include "app/session_files/model/SessionFilesLoading.h"
#include "app/session_files/model/SessionPrepDownloading.h"
#include "foundation/base/CancellationError.h"

#include <QList>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace velbrook::test {

// One request held until the test answers it. Answering resumes the waiting model at
// once, inside answer() or fail(), so the test sees the state the model reached next.
template <typename Result> class HeldCall {
public:
    QString accountID;
    qint64 bookingID = 0;
    QString fileID;
    // Downloads only: where to, and what cancels them.
    QUrl destination;
    std::shared_ptr<CancellationToken> cancellation;

    bool isAnswered() const { return m_open; }
    void answer(Result result)
    {
        m_result = std::move(result);
        open();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        open();
    }
    template <typename Error> void fail(Error error) { fail(std::make_exception_ptr(std::move(error))); }

    // What the fake's own coroutine awaits. A handle on the call, because QCoro copies
    // the awaiters it is given.
    struct Answer {
        HeldCall *call;

        bool await_ready() const { return call->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) { call->m_waiter = waiter; }
        Result await_resume() const
        {
            if (call->m_error) {
                std::rethrow_exception(call->m_error);
            }
            return *call->m_result;
        }
    };
    Answer answered() { return {this}; }

private:
    void open()
    {
        m_open = true;
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

    bool m_open = false;
    std::optional<Result> m_result;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

// What a deletion or a download answers with.
struct Deleted {};
using Saved = Deleted;

// The four session-file sources, each call recorded and held until the test answers it.
class GatedSessionFiles final : public SessionFilesLoading,
                                public SessionFilesDeleting,
                                public SessionAudioPreviewLoading,
                                public SessionPrepDownloading {
public:
    QList<std::shared_ptr<HeldCall<SessionFilesResponse>>> loads;
    QList<std::shared_ptr<HeldCall<Deleted>>> deletions;
    QList<std::shared_ptr<HeldCall<SessionAudioPreviewLink>>> links;
    QList<std::shared_ptr<HeldCall<Saved>>> downloads;

    // Requests a test leaves unanswered end as a real client's do when it goes: with a
    // cancellation. Held for ever, they would strand every coroutine waiting on them.
    // A model woken here may ask again (a deletion reloads): that call is ended too.
    ~GatedSessionFiles() override
    {
        while (endUnanswered(loads) | endUnanswered(deletions) | endUnanswered(links) | endUnanswered(downloads)) {
        }
    }

    QCoro::Task<SessionFilesResponse> sessionFiles(QString accountID, qint64 bookingID) override
    {
        const auto call = hold(loads, accountID, bookingID, {});
        SessionFilesResponse response = co_await call->answered();
        co_return response;
    }

    QCoro::Task<> deleteSessionFile(QString accountID, qint64 bookingID, QString fileID) override
    {
        const auto call = hold(deletions, accountID, bookingID, fileID);
        co_await call->answered();
    }

    QCoro::Task<SessionAudioPreviewLink> previewLink(QString accountID, qint64 bookingID,
                                                     QString fileID) override
    {
        const auto call = hold(links, accountID, bookingID, fileID);
        SessionAudioPreviewLink link = co_await call->answered();
        co_return link;
    }

    QCoro::Task<> downloadPrepFile(SessionPrepItem item, QString accountID, qint64 bookingID,
                                   QUrl destination, std::shared_ptr<CancellationToken> cancellation) override
    {
        const auto call = hold(downloads, accountID, bookingID, item.previewFileID());
        call->destination = destination;
        call->cancellation = cancellation;
        co_await call->answered();
    }

private:
    // True when it ended any.
    template <typename Result> static bool endUnanswered(QList<std::shared_ptr<HeldCall<Result>>> &calls)
    {
        bool ended = false;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const std::shared_ptr<HeldCall<Result>> call = calls.at(i);
            if (!call->isAnswered()) {
                call->fail(CancellationError());
                ended = true;
            }
        }
        return ended;
    }

    template <typename Result>
    static std::shared_ptr<HeldCall<Result>> hold(QList<std::shared_ptr<HeldCall<Result>>> &calls,
                                                  const QString &accountID, qint64 bookingID,
                                                  const QString &fileID)
    {
        auto call = std::make_shared<HeldCall<Result>>();
        call->accountID = accountID;
        call->bookingID = bookingID;
        call->fileID = fileID;
        calls.append(call);
        return call;
    }
};

} // namespace velbrook::test
