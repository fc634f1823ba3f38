#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// Where reports go, read from an endpoint of the form "https://PUBLIC_KEY@HOST/PROJECT_ID"
// (a path before the project id is kept). The key travels in a header, never in the URL.
struct CrashEndpoint {
    QString publicKey;
    QUrl envelopeUrl;

    // Nothing unless the text is an address the program may send to (https, or http to
    // this machine) with a key and a numeric project id.
    static std::optional<CrashEndpoint> parse(const QString &raw);

    QByteArray authenticationHeader(const QString &client) const;
};

} // namespace velbrook
