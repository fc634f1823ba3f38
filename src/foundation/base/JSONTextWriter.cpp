/*
 * Builds compact JSON text in a byte buffer that is usually larger than the text: m_used marks
 * where the text ends, and reserve() grows the buffer when a write would pass that point. Each
 * keyed value first writes its key through member(), which puts a comma before it only when the
 * previous value set m_needsComma; each finished value sets that flag again. beginObject pushes a
 * record name that fail() reports until the matching endObject pops it, so every begin needs its
 * end. rawRecord notes where each reused record text stands, and take() hands over the used bytes
 * and resets the length to zero.
 */
#include "foundation/base/JSONTextWriter.h"

#include "foundation/base/JSONCoding.h"

#include <QLocale>

#include <cmath>
#include <cstring>
#include <limits>

namespace velbrook {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Writes `value` in decimal ending at `end`; returns where it starts.
char *decimal(qint64 value, char *end)
{
    // Counted as a negative number, whose range reaches one further.
    const bool negative = value < 0;
    // Digits are counted on the negative side because -2^63 has no positive twin. For 42: rest is
    // -42, -42 % 10 is -2, so '0' - -2 gives '2'; rest becomes -4, giving '4'; the result is "42".
    qint64 rest = negative ? value : -value;
    // A do-while, so zero still writes one digit, "0".
    do {
        *--end = char('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) {
        *--end = '-';
    }
    return end;
}

} // namespace

JSONTextWriter::JSONTextWriter(qsizetype capacity)
{
    // At least 256 bytes, so a zero capacity still starts with room.
    m_bytes.resize(std::max<qsizetype>(capacity, 256));
}

char *JSONTextWriter::reserve(qsizetype bytes)
{
    if (m_used + bytes > m_bytes.size()) {
        // Doubling keeps repeated appends cheap; the max covers one request larger than the
        // doubled size. Resizing moves the data, so earlier returned pointers become invalid.
        m_bytes.resize(std::max(m_bytes.size() * 2, m_used + bytes));
    }
    return m_bytes.data() + m_used;
}

void JSONTextWriter::append(const char *text, qsizetype length)
{
    std::memcpy(reserve(length), text, size_t(length));
    m_used += length;
}

void JSONTextWriter::separator()
{
    if (m_needsComma) {
        append(',');
    }
}

void JSONTextWriter::member(const char *key)
{
    separator();
    const qsizetype length = qsizetype(std::strlen(key));
    // Two quotes and a colon around the key, which is copied as given.
    char *at = reserve(length + 3);
    at[0] = '"';
    std::memcpy(at + 1, key, size_t(length));
    at[length + 1] = '"';
    at[length + 2] = ':';
    m_used += length + 3;
    // A value follows its key directly, with no comma.
    m_needsComma = false;
}

void JSONTextWriter::beginObject(const char *recordName)
{
    separator();
    // The comma check comes before the brace because an array element has no key. After record()
    // writes a key, the flag is already false, so nothing goes between the key and "{".
    append('{');
    m_needsComma = false;
    m_records.append(recordName);
}

void JSONTextWriter::endObject()
{
    append('}');
    m_needsComma = true;
    m_records.removeLast();
}

void JSONTextWriter::beginArray(const char *key)
{
    member(key);
    append('[');
    m_needsComma = false;
}

void JSONTextWriter::endArray()
{
    append(']');
    m_needsComma = true;
}

void JSONTextWriter::quoted(QStringView text)
{
    // At most six bytes per UTF-16 unit (a \u escape), plus the quotes.
    char *const start = reserve(text.size() * 6 + 2);
    char *at = start;
    *at++ = '"';
    const char16_t *unit = text.utf16();
    const char16_t *const end = unit + text.size();
    while (unit < end) {
        const char16_t u = *unit++;
        // ASCII takes one byte unless it must be escaped. Below 0x800 a unit takes two UTF-8 bytes
        // (U+00E9 becomes C3 A9), any other non-surrogate takes three, and a surrogate pair takes
        // four.
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\' && u != '/') {
                *at++ = char(u);
                continue;
            }
            *at++ = '\\';
            switch (u) {
            case '"':
            case '\\':
            case '/':
                *at++ = char(u);
                break;
            case 0x8:
                *at++ = 'b';
                break;
            case 0xc:
                *at++ = 'f';
                break;
            case 0xa:
                *at++ = 'n';
                break;
            case 0xd:
                *at++ = 'r';
                break;
            case 0x9:
                *at++ = 't';
                break;
            default:
                *at++ = 'u';
                *at++ = '0';
                *at++ = '0';
                *at++ = hexDigits[u >> 4];
                *at++ = hexDigits[u & 0xf];
            }
        } else if (u < 0x800) {
            *at++ = char(0xc0 | (u >> 6));
            *at++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *at++ = char(0xe0 | (u >> 12));
            *at++ = char(0x80 | ((u >> 6) & 0x3f));
            *at++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && unit < end && QChar::isLowSurrogate(*unit)) {
            // The pair is joined and the low half consumed: D83D DE00 gives U+1F600, written as F0
            // 9F 98 80.
            const char32_t code = QChar::surrogateToUcs4(u, *unit++);
            *at++ = char(0xf0 | (code >> 18));
            *at++ = char(0x80 | ((code >> 12) & 0x3f));
            *at++ = char(0x80 | ((code >> 6) & 0x3f));
            *at++ = char(0x80 | (code & 0x3f));
        } else {
            // A surrogate without its other half has no UTF-8 form: Qt escapes it.
            *at++ = '\\';
            *at++ = 'u';
            *at++ = hexDigits[u >> 12];
            *at++ = hexDigits[(u >> 8) & 0xf];
            *at++ = hexDigits[(u >> 4) & 0xf];
            *at++ = hexDigits[u & 0xf];
        }
    }
    *at++ = '"';
    // The count covers only the bytes actually written, not the reserved worst case.
    m_used += at - start;
}

void JSONTextWriter::string(const char *key, const QString &value)
{
    member(key);
    quoted(value);
    m_needsComma = true;
}

void JSONTextWriter::integer(const char *key, qint64 value)
{
    member(key);
    char digits[24];
    char *const end = digits + sizeof digits;
    // 24 bytes hold the 19 digits and sign of any qint64.
    const char *start = decimal(value, end);
    append(start, end - start);
    m_needsComma = true;
}

void JSONTextWriter::number(const char *key, double value)
{
    // This is checked before member(), so a refused number leaves no key behind.
    if (!std::isfinite(value)) {
        throw JSONEncodingError(QStringLiteral("A number that is not finite cannot be written as JSON."));
    }
    member(key);
    // Zero and one, the usual progress values, have one form; every other value takes
    // the shortest text that reads back as the same double, as Qt writes it.
    if (value == 0) {
        append('0');
    } else if (value == 1) {
        append('1');
    } else {
        // For example 0.5 is written as "0.5".
        const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        append(text.constData(), text.size());
    }
    m_needsComma = true;
}

void JSONTextWriter::boolean(const char *key, bool value)
{
    member(key);
    if (value) {
        append("true", 4);
    } else {
        append("false", 5);
    }
    m_needsComma = true;
}

void JSONTextWriter::timestamp(const char *key, const QDateTime &value)
{
    const QDateTime utc = value.toUTC();
    // Converted first, so the year checked is the year written; fail() throws, so nothing is
    // written.
    if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999) {
        fail(key, "not an ISO 8601 date-time");
    }
    string(key, JSONValue::timestamp(utc));
}

void JSONTextWriter::url(const char *key, const QUrl &value)
{
    const QString text = JSONValue::urlText(value);
    // The text is checked by parsing it back, as reading would.
    if (!JSONValue::parseUrl(text)) {
        fail(key, "not a URL");
    }
    string(key, text);
}

void JSONTextWriter::uuid(const char *key, const QUuid &value)
{
    string(key, JSONValue::uuidText(value));
}

void JSONTextWriter::enumeration(const char *key, const QString &raw)
{
    if (raw.isEmpty()) {
        fail(key, "an unknown value");
    }
    string(key, raw);
}

void JSONTextWriter::string(const char *key, const std::optional<QString> &value)
{
    // With no value, neither the key nor a comma is written.
    if (value) {
        string(key, *value);
    }
}

void JSONTextWriter::boolean(const char *key, const std::optional<bool> &value)
{
    if (value) {
        boolean(key, *value);
    }
}

void JSONTextWriter::timestamp(const char *key, const std::optional<QDateTime> &value)
{
    if (value) {
        timestamp(key, *value);
    }
}

void JSONTextWriter::url(const char *key, const std::optional<QUrl> &value)
{
    if (value) {
        url(key, *value);
    }
}

void JSONTextWriter::raw(QByteArrayView text)
{
    // A raw value has no key; separator() supplies the comma between array elements.
    separator();
    append(text.data(), text.size());
    m_needsComma = true;
}

void JSONTextWriter::rawRecord(const QUuid &id, QByteArrayView text)
{
    raw(text);
    // Taken after raw() so that any comma it wrote is left out and begin points at "{".
    const qsizetype begin = m_used - text.size();
    // Past 32 bits no tape reads the document, and none could step over the record.
    if (m_used <= qsizetype(std::numeric_limits<quint32>::max())) {
        m_known.push_back({quint32(begin), quint32(m_used), id});
    }
}

QByteArrayView JSONTextWriter::written(qsizetype from) const
{
    QByteArrayView text(m_bytes.constData() + from, m_used - from);
    // A caller may take `from` before separator() writes its comma, so a leading comma is dropped.
    return text.startsWith(',') ? text.sliced(1) : text;
}

void JSONTextWriter::fail(const char *key, const char *problem) const
{
    // Outside any object the name is empty, giving ".key: problem".
    const char *record = m_records.isEmpty() ? "" : m_records.constLast();
    throw JSONDecodingError(QStringLiteral("%1.%2: %3")
                                .arg(QLatin1StringView(record), QLatin1StringView(key),
                                     QLatin1StringView(problem)));
}

QByteArray JSONTextWriter::take()
{
    // Cut to the used length, since the buffer keeps spare bytes.
    m_bytes.truncate(m_used);
    m_used = 0;
    return std::exchange(m_bytes, QByteArray());
}

} // namespace velbrook
