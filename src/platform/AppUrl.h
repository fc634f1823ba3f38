#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// The app's own "velbrook-mac:" addresses as they arrive from outside the process.
class AppUrl {
public:
    static QString scheme() { return QStringLiteral("velbrook-mac"); }

    // The address when `raw` is a well-formed app URL: the scheme written exactly
    // "velbrook-mac" (QUrl would lower-case it), strictly parsed, and no user info.
    static std::optional<QUrl> parse(const QString &raw);

    // Where the browser comes back to after a web sign-in.
    static bool isWebSignInCallback(const QUrl &url);
};

} // namespace velbrook
