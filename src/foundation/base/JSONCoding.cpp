/*
 * Writes JSON objects and arrays in compact form and reads records field by field with strict
 * typing. Encoding first walks the value for non-finite numbers, then serialises it and escapes
 * every slash. BasicJSONFields runs the same template code over a QJsonObject or a
 * JSONTape::Object. Each typed accessor fetches through required() or optional(), checks the type
 * and range, and on failure calls fail(), which throws JSONDecodingError naming the record and
 * key. Timestamps, UUIDs and URLs are written and parsed by the JSONValue helpers, which the
 * accessors also use.
 */
#include "foundation/base/JSONCoding.h"

#include "foundation/base/URLTextMemo.h"

#include <QJsonDocument>

#include <cmath>

namespace velbrook {

namespace {

// Walks the whole value before any bytes are produced. A NaN or infinity anywhere, however deeply
// nested, makes the encode throw instead of returning output.
void refuseNonFinite(const QJsonValue &value)
{
    if (value.isDouble() && !std::isfinite(value.toDouble())) {
        throw JSONEncodingError(QStringLiteral("A number that is not finite cannot be written as JSON."));
    }
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            refuseNonFinite(element);
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            refuseNonFinite(it.value());
        }
    }
}

// Example: {"path":"a/b"} becomes {"path":"a\/b"}, which still decodes to the same string.
QByteArray escapeSlashes(QByteArray compact)
{
    // A "/" can only appear inside a string in compact JSON, so escaping every one is safe.
    return compact.replace("/", "\\/");
}

} // namespace

QByteArray JSONEncoder::encode(const QJsonObject &object) const
{
    refuseNonFinite(object);
    // QJsonObject keeps its keys sorted, so the compact form is already in key order.
    return escapeSlashes(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray JSONEncoder::encode(const QJsonArray &array) const
{
    refuseNonFinite(array);
    return escapeSlashes(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

JSONEncoder makeJSONEncoder()
{
    return JSONEncoder();
}

namespace JSONValue {

namespace {

// The value of `count` ASCII digits at `text`; -1 when one of them is not a digit.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    // Example: digits over "0915" builds 0, 9, 91, 915. A non-digit returns -1, which callers read
    // as failure because every accepted value is non-negative. Callers keep at + count inside the
    // text.
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

// Writes the time in UTC to whole seconds, so milliseconds are dropped. The fast path fills a
// fixed template in place, two digits at a time.
QString timestamp(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    const auto twoDigits = [](char16_t *at, int value) {
        at[0] = char16_t(u'0' + value / 10);
        at[1] = char16_t(u'0' + value % 10);
    };
    // The template has room for exactly four year digits. Years outside 1 to 9999, or an invalid
    // time, therefore take the slower arg() path.
    if (date.year() < 1 || date.year() > 9999 || !clock.isValid()) {
        // No reader accepts these; written as before, so whoever writes them is refused.
        return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
            .arg(date.year(), 4, 10, QLatin1Char('0'))
            .arg(date.month(), 2, 10, QLatin1Char('0'))
            .arg(date.day(), 2, 10, QLatin1Char('0'))
            .arg(clock.hour(), 2, 10, QLatin1Char('0'))
            .arg(clock.minute(), 2, 10, QLatin1Char('0'))
            .arg(clock.second(), 2, 10, QLatin1Char('0'));
    }
    // Template positions are year 0 to 3, month 5, day 8, hour 11, minute 14 and second 17. The
    // year goes in as century, then last two digits, so year 987 writes "09" then "87".
    QString text = QStringLiteral("0000-00-00T00:00:00Z");
    // data() gives a writable buffer owned by this string alone, detached from the literal, so the
    // writes below leave the shared constant untouched.
    char16_t *at = reinterpret_cast<char16_t *>(text.data());
    twoDigits(at, date.year() / 100);
    twoDigits(at + 2, date.year() % 100);
    twoDigits(at + 5, date.month());
    twoDigits(at + 8, date.day());
    twoDigits(at + 11, clock.hour());
    twoDigits(at + 14, clock.minute());
    twoDigits(at + 17, clock.second());
    return text;
}

// YYYY-MM-DDTHH:MM:SS, an optional fraction of 1 to 9 digits, then "Z" or ±HH:MM; read
// by hand, for every record holds some and the state file is read every second.
std::optional<QDateTime> parseTimestamp(const QString &text, Fraction fraction)
{
    const QStringView view(text);
    // Twenty characters is the shortest accepted form (nineteen plus "Z"), so reading view[19]
    // below is always in range.
    if (view.size() < 20 || view[4] != u'-' || view[7] != u'-' || view[10] != u'T' || view[13] != u':' ||
        view[16] != u':') {
        return std::nullopt;
    }
    const int year = digits(view, 0, 4);
    const int month = digits(view, 5, 2);
    const int day = digits(view, 8, 2);
    const int hour = digits(view, 11, 2);
    const int minute = digits(view, 14, 2);
    const int second = digits(view, 17, 2);
    // digits() gives -1 for any non-digit. Ranges such as month 13 or minute 60 are left to QDate
    // and QTime below.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    qsizetype at = 19;
    int milliseconds = 0;
    if (view[at] == u'.') {
        qsizetype end = at + 1;
        // At most nine digits are taken. A tenth is left at the new position, where neither suffix
        // form matches, so the text is refused.
        while (end < view.size() && end - at <= 9 && digits(view, end, 1) >= 0) {
            ++end;
        }
        const qsizetype count = end - at - 1;
        // A dot with no digit after it fails. Fraction::refused rejects every fraction, even a
        // well-formed one.
        if (count < 1 || count > 9 || fraction == Fraction::refused) {
            return std::nullopt;
        }
        // Only the first three digits count, padded with zeros and never rounded: ".5" gives 500
        // ms, ".1239" gives 123 ms.
        for (qsizetype i = 0; i < 3; ++i) {
            milliseconds = milliseconds * 10 + (i < count ? digits(view, at + 1 + i, 1) : 0);
        }
        at = end;
    }
    int offsetSeconds = 0;
    // Either suffix must end the text exactly, so anything after "Z" or after the offset is
    // refused.
    if (view.size() == at + 1 && view[at] == u'Z') {
        // UTC: no offset.
    } else if (view.size() == at + 6 && (view[at] == u'+' || view[at] == u'-') && view[at + 3] == u':') {
        const int hours = digits(view, at + 1, 2);
        const int minutes = digits(view, at + 4, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        // Example: "+02:00" gives 7200 seconds, and subtracting it below turns 12:00 local into
        // 10:00 UTC. "-02:00" turns it into 14:00.
        offsetSeconds = (hours * 3600 + minutes * 60) * (view[at] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // QDate and QTime refuse out-of-range parts, such as day 31 in a 30-day month, hour 24 or
    // second 60.
    const QDate date(year, month, day);
    const QTime clock(hour, minute, second, milliseconds);
    if (!date.isValid() || !clock.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, clock, Qt::UTC).addSecs(-offsetSeconds);
}

// Writes the sixteen bytes in RFC 4122 order as upper-case hex. A dash goes before bytes 4, 6, 8
// and 10, forming the 8-4-4-4-12 groups.
QString uuidText(const QUuid &uuid)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    const QByteArray bytes = uuid.toRfc4122();
    QString text(36, Qt::Uninitialized);
    char16_t *at = reinterpret_cast<char16_t *>(text.data());
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            *at++ = u'-';
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        *at++ = hex[byte >> 4];
        *at++ = hex[byte & 0xf];
    }
    return text;
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // Only the bare 36-character form passes: dashes exactly at 8, 13, 18 and 23, hex digits
    // elsewhere. The braced form, which QUuid::fromString also accepts, is refused before that
    // call.
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHexDigit(text[i].unicode())) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QString urlText(const QUrl &url)
{
    return URLTextMemo::forThisThread().text(url);
}

std::optional<QUrl> parseUrl(const QString &text)
{
    return URLTextMemo::forThisThread().parse(text);
}

} // namespace JSONValue

namespace {

// One name for both object kinds lets the template call findField alike. This one returns a
// present null as a null value, not as nothing, so required() can tell missing from null.
std::optional<QJsonValue> findField(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    return it == object.constEnd() ? std::nullopt : std::optional<QJsonValue>(*it);
}

std::optional<JSONTape::Value> findField(const JSONTape::Object &object, const QString &key)
{
    return object.find(key);
}

} // namespace

// Every accessor's failure ends here. The message reads record.key: problem, for example
// "upload.size: negative" for a record named upload.
template <typename Object>
void BasicJSONFields<Object>::fail(const QString &key, const QString &problem) const
{
    throw JSONDecodingError(QStringLiteral("%1.%2: %3").arg(m_recordName, key, problem));
}

template <typename Object>
auto BasicJSONFields<Object>::required(const QString &key) const -> Value
{
    // A missing key and an explicit null both fail, each with its own message.
    const std::optional<Value> value = findField(m_object, key);
    if (!value) {
        fail(key, QStringLiteral("missing"));
    }
    if (value->isNull()) {
        fail(key, QStringLiteral("null where a value is required"));
    }
    return *value;
}

template <typename Object>
auto BasicJSONFields<Object>::optional(const QString &key) const -> std::optional<Value>
{
    std::optional<Value> value = findField(m_object, key);
    // Null counts as absent here, so the optional accessors treat {"k": null} and a missing "k"
    // alike.
    if (value && value->isNull()) {
        return std::nullopt;
    }
    return value;
}

// Anything that is not a JSON number, a numeric string included, gives nothing.
template <>
std::optional<qint64> BasicJSONFields<QJsonObject>::exactInteger(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Integers without a fraction or exponent are kept exactly by the parser.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    // Example: 1e3 is whole and in range, giving 1000. 2.5 fails the trunc test, 1e19 is past the
    // upper bound, and infinity fails isfinite.
    const double number = value.toDouble();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

template <>
std::optional<qint64> BasicJSONFields<JSONTape::Object>::exactInteger(const JSONTape::Value &value)
{
    // The tape keeps every whole number in range as an integer and refuses the others.
    return value.toInteger();
}

template <typename Object>
QString BasicJSONFields<Object>::string(const QString &key) const
{
    const Value value = required(key);
    if (!value.isString()) {
        fail(key, QStringLiteral("not a string"));
    }
    return value.toString();
}

template <typename Object>
std::optional<QString> BasicJSONFields<Object>::optionalString(const QString &key) const
{
    const auto value = optional(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        fail(key, QStringLiteral("not a string"));
    }
    return value->toString();
}

template <typename Object>
qint64 BasicJSONFields<Object>::integer(const QString &key) const
{
    // A value that is fractional or past the qint64 range fails here with one message.
    const auto number = exactInteger(required(key));
    if (!number) {
        fail(key, QStringLiteral("not a 64-bit integer"));
    }
    return *number;
}

template <typename Object>
std::optional<qint64> BasicJSONFields<Object>::optionalInteger(const QString &key) const
{
    const auto value = optional(key);
    if (!value) {
        return std::nullopt;
    }
    const auto number = exactInteger(*value);
    if (!number) {
        fail(key, QStringLiteral("not a 64-bit integer"));
    }
    return number;
}

template <typename Object>
qint64 BasicJSONFields<Object>::count(const QString &key) const
{
    // Missing, null and non-integer values fail inside integer(), with their own messages, before
    // the sign is checked. Zero passes.
    const qint64 value = integer(key);
    if (value < 0) {
        fail(key, QStringLiteral("negative"));
    }
    return value;
}

template <typename Object>
std::optional<qint64> BasicJSONFields<Object>::optionalCount(const QString &key) const
{
    const auto value = optionalInteger(key);
    if (value && *value < 0) {
        fail(key, QStringLiteral("negative"));
    }
    return value;
}

template <typename Object>
QString BasicJSONFields<Object>::dateText(const QString &key) const
{
    QString text = string(key);
    // The text is returned unparsed; only its length is bounded.
    if (text.size() > JSONValue::dateTextLimit) {
        fail(key, QStringLiteral("too long for a date or a time"));
    }
    return text;
}

template <typename Object>
double BasicJSONFields<Object>::number(const QString &key) const
{
    const Value value = required(key);
    if (!value.isDouble()) {
        fail(key, QStringLiteral("not a number"));
    }
    return value.toDouble();
}

template <typename Object>
std::optional<double> BasicJSONFields<Object>::optionalNumber(const QString &key) const
{
    const auto value = optional(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isDouble()) {
        fail(key, QStringLiteral("not a number"));
    }
    return value->toDouble();
}

template <typename Object>
double BasicJSONFields<Object>::amount(const QString &key) const
{
    // Zero passes, and so does -0.0, because it does not compare below zero.
    const double value = number(key);
    if (value < 0) {
        fail(key, QStringLiteral("negative"));
    }
    return value;
}

template <typename Object>
bool BasicJSONFields<Object>::boolean(const QString &key) const
{
    const Value value = required(key);
    if (!value.isBool()) {
        fail(key, QStringLiteral("not a boolean"));
    }
    return value.toBool();
}

template <typename Object>
std::optional<bool> BasicJSONFields<Object>::optionalBoolean(const QString &key) const
{
    const auto value = optional(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isBool()) {
        fail(key, QStringLiteral("not a boolean"));
    }
    return value->toBool();
}

template <typename Object>
QDateTime BasicJSONFields<Object>::timestamp(const QString &key, JSONValue::Fraction fraction) const
{
    // A wrong type has already failed in string(). Unparseable text and a fraction refused by
    // `fraction` both report "not an ISO 8601 date-time".
    const auto time = JSONValue::parseTimestamp(string(key), fraction);
    if (!time) {
        fail(key, QStringLiteral("not an ISO 8601 date-time"));
    }
    return *time;
}

template <typename Object>
std::optional<QDateTime> BasicJSONFields<Object>::optionalTimestamp(const QString &key, JSONValue::Fraction fraction) const
{
    // Absent or null gives nothing, but a present string that does not parse still fails rather
    // than being ignored.
    const auto text = optionalString(key);
    if (!text) {
        return std::nullopt;
    }
    const auto time = JSONValue::parseTimestamp(*text, fraction);
    if (!time) {
        fail(key, QStringLiteral("not an ISO 8601 date-time"));
    }
    return time;
}

template <typename Object>
QUrl BasicJSONFields<Object>::url(const QString &key) const
{
    const auto url = JSONValue::parseUrl(string(key));
    if (!url) {
        fail(key, QStringLiteral("not a URL"));
    }
    return *url;
}

template <typename Object>
std::optional<QUrl> BasicJSONFields<Object>::optionalUrl(const QString &key) const
{
    const auto text = optionalString(key);
    if (!text) {
        return std::nullopt;
    }
    const auto url = JSONValue::parseUrl(*text);
    if (!url) {
        fail(key, QStringLiteral("not a URL"));
    }
    return url;
}

template <typename Object>
QUuid BasicJSONFields<Object>::uuid(const QString &key) const
{
    // The text must have the strict shape parseUuid checks, so a braced UUID fails here.
    const auto uuid = JSONValue::parseUuid(string(key));
    if (!uuid) {
        fail(key, QStringLiteral("not a UUID"));
    }
    return *uuid;
}

template <typename Object>
Object BasicJSONFields<Object>::nestedObject(const QString &key) const
{
    const Value value = required(key);
    if (!value.isObject()) {
        fail(key, QStringLiteral("not an object"));
    }
    return value.toObject();
}

template <typename Object>
std::optional<Object> BasicJSONFields<Object>::optionalNestedObject(const QString &key) const
{
    const auto value = optional(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isObject()) {
        fail(key, QStringLiteral("not an object"));
    }
    return value->toObject();
}

template <typename Object>
auto BasicJSONFields<Object>::array(const QString &key) const -> Array
{
    const Value value = required(key);
    if (!value.isArray()) {
        fail(key, QStringLiteral("not an array"));
    }
    return value.toArray();
}

template <typename Object>
auto BasicJSONFields<Object>::optionalArray(const QString &key) const -> std::optional<Array>
{
    const auto value = optional(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isArray()) {
        fail(key, QStringLiteral("not an array"));
    }
    return value->toArray();
}

// The member definitions exist only in this file, so these two are the only Object types the
// template links for.
template class BasicJSONFields<QJsonObject>;
template class BasicJSONFields<JSONTape::Object>;

// Qt's parse message is passed on for syntax errors. Well-formed JSON whose top level is an array
// or a scalar fails separately, so callers only ever receive an object.
QJsonObject parseJSONObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JSONDecodingError(QStringLiteral("invalid JSON: %1").arg(error.errorString()));
    }
    if (!document.isObject()) {
        throw JSONDecodingError(QStringLiteral("the document is not a JSON object"));
    }
    return document.object();
}

} // namespace velbrook
