/*
 * Builds display text for a session open to delivery, and encodes, decodes and hashes it. Dates
 * arrive as text, are parsed strictly with ICU against a GMT calendar, and are then formatted in
 * the locale's medium date style; unparseable text is shown as written, and text longer than
 * JSONValue::dateTextLimit is cut before any parsing. The two summaries join only non-empty pieces
 * with one separator. Status round-trips as text through rawValue and
 * eligibleSessionStatusFromRaw, and the hash walks every field with optionals tagged by presence.
 */
#include "foundation/api/EligibleSession.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/LocaleDateTime.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace velbrook {

namespace {

// Shared by both summaries, so attachment and schedule text are joined the same way.
const QString separator = QStringLiteral(" · ");

// Pluralises by appending "s" unless the count is 1: (1, "beat") gives "1 beat", (3, "link") gives
// "3 links".
QString counted(qint64 count, const QString &noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// Hands ICU the QString's UTF-16 code units with their count, so no conversion through another
// encoding takes place.
icu::UnicodeString toUnicodeString(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// Yields milliseconds since the epoch for midnight GMT of the written day, or nothing when the
// text is not exactly a date in the pattern.
std::optional<UDate> parseCalendarDate(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale keeps digits and calendar fields fixed whatever the user's locale is.
    const icu::Locale posix("en_US_POSIX");
    icu::SimpleDateFormat parser(icu::UnicodeString(u"yyyy-MM-dd"), posix, status);
    // adoptCalendar takes ownership of the new calendar; a GMT calendar keeps the parsed midnight
    // on its day. One status check after both steps catches a failure in either.
    parser.adoptCalendar(new icu::GregorianCalendar(icu::TimeZone::getGMT()->clone(), posix, status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Strict parsing rejects out-of-range fields such as month 13 or day 32 instead of rolling
    // them into the next month.
    parser.setLenient(false);
    const icu::UnicodeString input = toUnicodeString(text);
    icu::ParsePosition position(0);
    const UDate date = parser.parse(input, position);
    // Both conditions are needed: a date followed by "T10:00" parses without error but stops
    // before the "T", so the index falls short of the length and the text is rejected.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    return date;
}

// A date or a time as shown: a text too long to be one is never parsed, and never shown
// whole (a label, a row or the job's session label would carry all of it) but cut to its
// first characters and "…".
QString shortened(const QString &text)
{
    // Text within the limit is returned unchanged, empty text included.
    if (text.size() <= JSONValue::dateTextLimit) {
        return text;
    }
    // Keeps limit minus one characters so that adding "…" reaches the limit exactly; if the limit
    // were 10, a 15-character text keeps 9 and shows 10. A trailing high surrogate is dropped as
    // well, so a surrogate pair is never split.
    qsizetype kept = JSONValue::dateTextLimit - 1;
    if (text.at(kept - 1).isHighSurrogate()) {
        --kept;
    }
    return text.left(kept) + u'…';
}

// A present value is hashed after a tag of 1, an absent one as a lone 0, so absence and a present
// default value feed different input.
template <typename Value> size_t hashOptional(const std::optional<Value> &value, size_t seed)
{
    return value ? qHashMulti(seed, 1, *value) : ::qHash(0, seed);
}

} // namespace

// The empty string is reached only for a value outside the three enumerators.
QString rawValue(EligibleSession::Status status)
{
    switch (status) {
    case EligibleSession::Status::live:
        return QStringLiteral("live");
    case EligibleSession::Status::upcoming:
        return QStringLiteral("upcoming");
    case EligibleSession::Status::completed:
        return QStringLiteral("completed");
    }
    return {};
}

// Reverses rawValue by trying each status in turn; matching is exact and case-sensitive, and any
// other text yields nothing.
std::optional<EligibleSession::Status> eligibleSessionStatusFromRaw(const QString &raw)
{
    using Status = EligibleSession::Status;
    for (Status status : {Status::live, Status::upcoming, Status::completed}) {
        if (raw == rawValue(status)) {
            return status;
        }
    }
    return std::nullopt;
}

QString formattedSessionDate(const QString &text, const QLocale &locale)
{
    // Length is checked before parsing, so oversized text never reaches ICU.
    if (text.size() > JSONValue::dateTextLimit) {
        return shortened(text);
    }
    const auto date = parseCalendarDate(text);
    if (!date) {
        return text;
    }
    // The ICU date is cast to whole milliseconds and read as UTC, so the formatter sees midnight
    // of the written day; a time style of none gives the date alone.
    const QString formatted =
        LocaleDateTime::format(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*date), Qt::UTC),
                               LocaleDateTime::Style::medium, LocaleDateTime::Style::none, locale, true);
    // An empty formatting result falls back to the text as written.
    return formatted.isEmpty() ? text : formatted;
}

// Pieces appear in a fixed order: beats, reference tracks, links, then delivered files, each only
// when above zero. With no prep counts and a fileCount of 1, the result is "1 delivered file".
std::optional<QString> EligibleSession::attachmentSummary() const
{
    QStringList parts;
    if (prepCounts) {
        if (prepCounts->beats > 0) {
            parts.append(counted(prepCounts->beats, QStringLiteral("beat")));
        }
        if (prepCounts->referenceTracks > 0) {
            parts.append(counted(prepCounts->referenceTracks, QStringLiteral("reference track")));
        }
        if (prepCounts->links > 0) {
            parts.append(counted(prepCounts->links, QStringLiteral("link")));
        }
    }
    if (fileCount > 0) {
        parts.append(counted(fileCount, QStringLiteral("delivered file")));
    }
    if (parts.isEmpty()) {
        // The same empty result gives "No attachments" or nothing, depending only on whether prep
        // counts were sent.
        return prepCounts ? std::optional<QString>(QStringLiteral("No attachments")) : std::nullopt;
    }
    return parts.join(separator);
}

QString EligibleSession::scheduleSummary(const QLocale &locale) const
{
    QStringList parts;
    // The start time is only ever shortened, never parsed; an absent room and an empty room are
    // both dropped.
    for (const QString &part :
         {formattedSessionDate(sessionDate, locale), shortened(startTime), roomName.value_or(QString())}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(separator);
}

QJsonObject EligibleSession::PrepCounts::toJson() const
{
    return {{QStringLiteral("beats"), beats},
            {QStringLiteral("referenceTracks"), referenceTracks},
            {QStringLiteral("links"), links}};
}

EligibleSession::PrepCounts EligibleSession::PrepCounts::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("EligibleSession.PrepCounts"));
    // Each of the three counts is read with count(), like fileCount.
    return {fields.count(QStringLiteral("beats")), fields.count(QStringLiteral("referenceTracks")),
            fields.count(QStringLiteral("links"))};
}

QJsonObject EligibleSession::toJson() const
{
    // Status is written as its raw text, which eligibleSessionStatusFromRaw reads back; the
    // optional fields are added below only when set.
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("artistName"), artistName},
                       {QStringLiteral("studioName"), studioName},
                       {QStringLiteral("service"), service},
                       {QStringLiteral("sessionDate"), sessionDate},
                       {QStringLiteral("startTime"), startTime},
                       {QStringLiteral("durationHours"), durationHours},
                       {QStringLiteral("status"), rawValue(status)},
                       {QStringLiteral("heldForPayment"), heldForPayment},
                       {QStringLiteral("fileCount"), fileCount}};
    JSONValue::putOptional(object, QStringLiteral("artistAvatarUrl"), artistAvatarUrl);
    JSONValue::putOptional(object, QStringLiteral("roomName"), roomName);
    JSONValue::putOptional(object, QStringLiteral("startAt"), startAt);
    JSONValue::putOptional(object, QStringLiteral("prepCounts"), prepCounts);
    return object;
}

EligibleSession EligibleSession::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("EligibleSession"));
    // Reads follow member declaration order for aggregate initialisation, so a change to the
    // struct's layout must be mirrored here.
    return {fields.integer(QStringLiteral("id")),
            fields.string(QStringLiteral("artistName")),
            fields.optionalUrl(QStringLiteral("artistAvatarUrl")),
            fields.string(QStringLiteral("studioName")),
            fields.optionalString(QStringLiteral("roomName")),
            fields.string(QStringLiteral("service")),
            fields.string(QStringLiteral("sessionDate")),
            fields.string(QStringLiteral("startTime")),
            fields.optionalTimestamp(QStringLiteral("startAt")),
            fields.amount(QStringLiteral("durationHours")),
            fields.enumeration<Status>(QStringLiteral("status"), eligibleSessionStatusFromRaw),
            fields.boolean(QStringLiteral("heldForPayment")),
            fields.count(QStringLiteral("fileCount")),
            fields.optionalRecord<PrepCounts>(QStringLiteral("prepCounts"))};
}

size_t qHash(const EligibleSession::PrepCounts &counts, size_t seed)
{
    return qHashMulti(seed, counts.beats, counts.referenceTracks, counts.links);
}

// Chains the seed through every field in declaration order, the same fields the defaulted
// operator== compares, so equal sessions hash equally.
size_t qHash(const EligibleSession &session, size_t seed)
{
    seed = qHashMulti(seed, session.id, session.artistName);
    seed = hashOptional(session.artistAvatarUrl, seed);
    seed = qHashMulti(seed, session.studioName);
    seed = hashOptional(session.roomName, seed);
    seed = qHashMulti(seed, session.service, session.sessionDate, session.startTime);
    seed = hashOptional(session.startAt, seed);
    // The enum and the bool are hashed as ints.
    seed = qHashMulti(seed, session.durationHours, static_cast<int>(session.status),
                      int(session.heldForPayment), session.fileCount);
    return hashOptional(session.prepCounts, seed);
}

} // namespace velbrook
