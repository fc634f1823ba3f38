#pragma once

#include "platform/AppUrl.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace velbrook {

// Sends each app URL to its one receiver: a web sign-in callback to the sign-in that is
// waiting for it, every other URL (and a callback that no sign-in waits for) to the app
// through urlOpened. Both receive the text exactly as it arrived. A plain request to show
// the app (a second start without a URL) goes to the window alone: it changes no page.
class AppUrlRouter : public QObject {
    Q_OBJECT

public:
    explicit AppUrlRouter(QObject *parent = nullptr);

    // Registers the receiver of web sign-in callbacks; it is forgotten when `context`
    // is destroyed. Replaces any earlier receiver.
    void setWebSignInHandler(QObject *context, std::function<void(const AppUrl &)> handler);
    void clearWebSignInHandler();
    bool hasWebSignInHandler() const;

    void route(const AppUrl &url);

    // Parses outside text and routes it when it is a well-formed app URL.
    bool routeRaw(const QString &raw);

    void requestShow();

signals:
    void urlOpened(const velbrook::AppUrl &url);
    void showRequested();

private:
    QPointer<QObject> m_webSignInContext;
    std::function<void(const AppUrl &)> m_webSignInHandler;
};

} // namespace velbrook
