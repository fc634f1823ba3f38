/*
 * Decides whether a received preview link may be used, and reads one from JSON while keeping its
 * address as the exact text received. isUsable refuses in order: another booking or file, an
 * address SecureTransport does not allow, a user name or password in the address, and an expiry
 * that is unreadable or not later than the clock's now.
 */
#include "foundation/api/SessionAudioPreviewLink.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/SecureTransport.h"

namespace velbrook {

QUrl SessionAudioPreviewLink::url() const
{
    // Parsed in StrictMode from the stored text each time it is asked for.
    return QUrl(urlText, QUrl::StrictMode);
}

bool SessionAudioPreviewLink::isUsable(qint64 bookingID, const QString &fileID, const Clock &clock) const
{
    if (bookingId != bookingID || fileId != fileID) {
        return false;
    }
    if (!SecureTransport::allows(urlText)) {
        return false;
    }
    const QUrl address = url();
    if (!address.userName().isEmpty() || !address.password().isEmpty()) {
        return false;
    }
    // An expiresAt equal to now, or text that does not parse with or without a fraction, makes the
    // link unusable.
    const auto expiry = JSONValue::parseTimestamp(expiresAt, JSONValue::Fraction::allowed);
    return expiry && *expiry > clock.now();
}

SessionAudioPreviewLink SessionAudioPreviewLink::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("SessionAudioPreviewLink"));
    const qint64 bookingId = fields.integer(QStringLiteral("bookingId"));
    const QString fileId = fields.string(QStringLiteral("fileId"));
    // Read through the URL reader so that text which is no URL fails the record.
    fields.url(QStringLiteral("url"));
    // The url is stored as its text, not as the parsed QUrl; the parse above only serves as a
    // check and its result is discarded.
    return {bookingId, fileId, fields.string(QStringLiteral("url")),
            fields.dateText(QStringLiteral("expiresAt"))};
}

} // namespace velbrook
