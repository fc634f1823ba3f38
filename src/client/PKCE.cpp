/*
 * Makes PKCE code verifiers from the system's random source and derives their S256 challenges,
 * both as URL-safe Base64 without padding.
 */
#include "client/PKCE.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <stdexcept>

namespace velbrook {

namespace {
QString urlSafeBase64(const QByteArray &bytes)
{
    // Base64 output is ASCII, so Latin-1 reads it unchanged; 32 bytes give 44 characters padded,
    // 43 without the '='.
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

QString makeCodeVerifier(int byteCount)
{
    if (byteCount < 32) {
        throw std::invalid_argument("a code verifier needs at least 32 random bytes");
    }
    QByteArray bytes(byteCount, Qt::Uninitialized);
    for (char &byte : bytes) {
        // bounded(256) yields 0 to 255, one full byte for each position.
        byte = char(QRandomGenerator::system()->bounded(256));
    }
    return urlSafeBase64(bytes);
}

QString codeChallenge(const QString &verifier)
{
    return urlSafeBase64(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace velbrook
