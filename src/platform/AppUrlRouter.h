#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace velbrook {

// Sends each app URL to its one receiver: a web sign-in callback to the sign-in that
// is waiting for it (and nowhere else), every other URL to the app through urlOpened.
class AppUrlRouter : public QObject {
    Q_OBJECT

public:
    explicit AppUrlRouter(QObject *parent = nullptr);

    // Registers the receiver of web sign-in callbacks; it is forgotten when `context`
    // is destroyed. Replaces any earlier receiver.
    void setWebSignInHandler(QObject *context, std::function<void(const QUrl &)> handler);
    void clearWebSignInHandler();
    bool hasWebSignInHandler() const;

    // `url` must already have passed AppUrl::parse.
    void route(const QUrl &url);

    // Parses outside text and routes it when it is a well-formed app URL.
    bool routeRaw(const QString &raw);

signals:
    void urlOpened(const QUrl &url);

private:
    QPointer<QObject> m_webSignInContext;
    std::function<void(const QUrl &)> m_webSignInHandler;
};

} // namespace velbrook
