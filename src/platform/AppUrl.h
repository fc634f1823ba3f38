#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// One of the app's own "velbrook-mac:" addresses as it arrived from outside the process:
// the text exactly as it came, and its strict parse. What must match exactly (a host, a
// sign-in callback) is compared on the text: QUrl lower-cases schemes and hosts and
// decodes what needs no encoding, so "OAUTH" or "/%63allback" would pass as the real thing.
class AppUrl {
public:
    AppUrl() = default;

    static QString scheme() { return QStringLiteral("velbrook-mac"); }

    // The address when `raw` is a well-formed app URL: the scheme written exactly
    // "velbrook-mac", strictly parsed, and no user info.
    static std::optional<AppUrl> parse(const QString &raw);

    const QString &text() const { return m_text; }
    const QUrl &url() const { return m_url; }

    // The host exactly as written (a port included); empty without one.
    QString host() const;

    // Whether it reads as the browser's way back from a web sign-in in any spelling that
    // QUrl takes for it; the sign-in checks the exact form itself.
    bool isWebSignInCallback() const;

private:
    AppUrl(QString text, QUrl url) : m_text(std::move(text)), m_url(std::move(url)) {}

    QString m_text;
    QUrl m_url;
};

} // namespace velbrook
