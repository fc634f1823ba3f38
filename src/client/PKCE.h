#pragma once

#include <QString>

namespace velbrook {

// A PKCE code verifier: `byteCount` (at least 32) bytes from the system's secure random
// source, in URL-safe Base64 without padding (43 characters for 32 bytes).
QString makeCodeVerifier(int byteCount = 32);

// The S256 challenge of a verifier: SHA-256 of its UTF-8 bytes, encoded the same way.
QString codeChallenge(const QString &verifier);

} // namespace velbrook
