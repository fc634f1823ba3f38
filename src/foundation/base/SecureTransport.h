#pragma once

#include <QString>
#include <QUrl>

namespace velbrook {

// The one test of "https only" used for every address the program sends secrets or
// private audio to: https with a host, or plain http to this machine's loopback
// (the local development server). The scheme is read from the raw text because
// QUrl lower-cases it, so "HTTPS://..." is refused as a case-sensitive check must.
class SecureTransport {
public:
    // Whether the raw address text may be used. Parsed strictly; the empty string,
    // surrounding spaces and every other scheme are refused.
    static bool allows(const QString &rawAddress);

    // The same test for an address that is already a QUrl (its scheme text is
    // already lower-case, so only the scheme and host rules apply).
    static bool allowsUrl(const QUrl &url);

    static bool isLoopbackHost(const QString &host);
};

} // namespace velbrook
