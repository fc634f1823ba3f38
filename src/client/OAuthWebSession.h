#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace velbrook {

class AppUrlRouter;
class UrlOpener;

// A Google or Apple sign-in page shown in the user's browser. The browser comes back
// to the app with a "velbrook-mac://oauth/callback" address, which the router hands to
// the sign-in that is open. One sign-in at a time; it ends with the first callback, a
// cancel from the sign-in sheet, or the time-out, because a closed browser tab sends
// nothing back. Lives on the main thread.
class OAuthWebSession : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::minutes(10);

    // `router` and `opener` must outlive this object.
    OAuthWebSession(AppUrlRouter &router, UrlOpener &opener,
                    std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~OAuthWebSession() override;

    // Opens `page` and returns the callback address the browser came back with, as the
    // text that arrived (its exact form is the client's to check). Throws VelbrookError
    // (authentication) when a sign-in is already open, the browser could not be opened,
    // the sign-in was cancelled or it timed out.
    QCoro::Task<QString> authenticate(QUrl page);

    // Ends the open sign-in with cancelledMessage(); nothing when none is open.
    void cancel();

    // "Sign in was cancelled."
    static QString cancelledMessage();

    bool isOpen() const { return m_attempt != nullptr; }

private:
    struct Attempt;
    struct Awaiter;

    // Asks the browser for the page apart from the waiting caller, so that a cancel ends
    // the sign-in at once even while the desktop is still answering.
    static QCoro::Task<> present(QPointer<OAuthWebSession> self, UrlOpener *opener, QUrl page,
                                 std::shared_ptr<Attempt> attempt);
    static QString notPresentedMessage();
    void finish(std::shared_ptr<Attempt> attempt, std::optional<QString> callback, QString failure);

    QPointer<AppUrlRouter> m_router;
    UrlOpener &m_opener;
    QTimer m_timer;
    std::shared_ptr<Attempt> m_attempt;
};

} // namespace velbrook
