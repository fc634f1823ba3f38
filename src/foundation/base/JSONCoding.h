#pragma once

#include "foundation/base/JSONDecodingError.h"
#include "foundation/base/JSONEncodingError.h"
#include "foundation/base/JSONTape.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <stdexcept>
#include <utility>

namespace velbrook {

// The one encoder configuration for every document the program stores or sends:
// compact, keys sorted, "/" escaped, non-ASCII as UTF-8, non-finite numbers refused.
class JSONEncoder {
public:
    QByteArray encode(const QJsonObject &object) const;
    QByteArray encode(const QJsonArray &array) const;
};

JSONEncoder makeJSONEncoder();

// Value forms shared by every record.
namespace JSONValue {

enum class Fraction { refused, allowed };

// The longest text read as a date or a time: an ISO 8601 date-time with nine fraction
// digits and an offset has 35 characters, a date in words fewer than this. A longer text
// is never parsed, so that it costs nothing to read or to show.
constexpr qsizetype dateTextLimit = 64;

// UTC, whole seconds, "Z": 2026-01-31T12:00:00Z.
QString timestamp(const QDateTime &time);
// ISO 8601 internet date-time with "Z" or a numeric offset.
std::optional<QDateTime> parseTimestamp(const QString &text, Fraction fraction = Fraction::refused);

// Canonical 36-character upper-case form.
QString uuidText(const QUuid &uuid);
// Exactly 36 characters of 8-4-4-4-12 hexadecimal digits, either case.
std::optional<QUuid> parseUuid(const QString &text);

// The fully encoded text; remembered (see URLTextMemo).
QString urlText(const QUrl &url);
// The URL a stored or received text spells, read in strict mode; nothing for an empty
// or invalid text. Remembered (see URLTextMemo).
std::optional<QUrl> parseUrl(const QString &text);

template <typename Record>
QJsonArray array(const QList<Record> &records)
{
    QJsonArray result;
    for (const Record &record : records) {
        result.append(record.toJson());
    }
    return result;
}

// True when no two records share an `id`.
template <typename Record>
bool haveUniqueIDs(const QList<Record> &records)
{
    QSet<decltype(Record::id)> seen;
    for (const Record &record : records) {
        if (seen.contains(record.id)) {
            return false;
        }
        seen.insert(record.id);
    }
    return true;
}

// Optional fields without a value are left out, never written as null.
inline void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value) {
        object.insert(key, *value);
    }
}
inline void putOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value)
{
    if (value) {
        object.insert(key, *value);
    }
}
inline void putOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    if (value) {
        object.insert(key, *value);
    }
}
inline void putOptional(QJsonObject &object, const QString &key, const std::optional<QUrl> &value)
{
    if (value) {
        object.insert(key, urlText(*value));
    }
}
inline void putOptional(QJsonObject &object, const QString &key, const std::optional<QDateTime> &value)
{
    if (value) {
        object.insert(key, timestamp(*value));
    }
}
template <typename Record>
void putOptional(QJsonObject &object, const QString &key, const std::optional<Record> &value)
{
    if (value) {
        object.insert(key, value->toJson());
    }
}

} // namespace JSONValue

// Strict reader of one JSON object: required fields must be present with the right
// type, optional fields may be absent or null, unknown keys are ignored, and no
// field has a default. `Object` is a QJsonObject or an object of a JSONTape; records
// decode either through the same code.
template <typename Object>
class BasicJSONFields {
public:
    using Value = typename Object::mapped_type;
    using Array = decltype(std::declval<Value>().toArray());

    BasicJSONFields(Object object, QString recordName)
        : m_object(std::move(object)), m_recordName(std::move(recordName))
    {}

    const Object &object() const { return m_object; }

    QString string(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    qint64 integer(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    // A count or a size: an integer that is not negative.
    qint64 count(const QString &key) const;
    std::optional<qint64> optionalCount(const QString &key) const;
    // A time that a record cannot be used without: refused when it is longer than any
    // time. A date or a time the record can be shown without is read as a string.
    QString dateText(const QString &key) const;
    double number(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    // An amount such as a duration: a number that is not negative.
    double amount(const QString &key) const;
    bool boolean(const QString &key) const;
    std::optional<bool> optionalBoolean(const QString &key) const;
    QDateTime timestamp(const QString &key, JSONValue::Fraction fraction = JSONValue::Fraction::refused) const;
    std::optional<QDateTime> optionalTimestamp(const QString &key,
                                               JSONValue::Fraction fraction = JSONValue::Fraction::refused) const;
    QUrl url(const QString &key) const;
    std::optional<QUrl> optionalUrl(const QString &key) const;
    QUuid uuid(const QString &key) const;
    Object nestedObject(const QString &key) const;
    std::optional<Object> optionalNestedObject(const QString &key) const;
    Array array(const QString &key) const;
    std::optional<Array> optionalArray(const QString &key) const;

    template <typename Record>
    Record record(const QString &key) const
    {
        return Record::fromJson(nestedObject(key));
    }

    template <typename Record>
    std::optional<Record> optionalRecord(const QString &key) const
    {
        const auto nested = optionalNestedObject(key);
        return nested ? std::optional<Record>(Record::fromJson(*nested)) : std::nullopt;
    }

    template <typename Record>
    QList<Record> list(const QString &key) const
    {
        return listOf<Record>(array(key), key);
    }

    template <typename Record>
    std::optional<QList<Record>> optionalList(const QString &key) const
    {
        const auto values = optionalArray(key);
        return values ? std::optional<QList<Record>>(listOf<Record>(*values, key)) : std::nullopt;
    }

    // An enumeration stored as its raw text; `parse` returns nothing for unknown text.
    template <typename Enum, typename Parse>
    Enum enumeration(const QString &key, Parse parse) const
    {
        const std::optional<Enum> value = parse(string(key));
        if (!value) {
            fail(key, QStringLiteral("an unknown value"));
        }
        return *value;
    }

    template <typename Enum, typename Parse>
    std::optional<Enum> optionalEnumeration(const QString &key, Parse parse) const
    {
        const auto text = optionalString(key);
        if (!text) {
            return std::nullopt;
        }
        const std::optional<Enum> value = parse(*text);
        if (!value) {
            fail(key, QStringLiteral("an unknown value"));
        }
        return value;
    }

    [[noreturn]] void fail(const QString &key, const QString &problem) const;

    // Reads a whole JSON number as a 64-bit integer: exact for integers, refused for
    // fractions and values outside the signed 64-bit range.
    static std::optional<qint64> exactInteger(const Value &value);

private:
    Value required(const QString &key) const;
    std::optional<Value> optional(const QString &key) const;

    template <typename Record>
    QList<Record> listOf(const Array &values, const QString &key) const
    {
        QList<Record> records;
        records.reserve(values.size());
        for (const auto &element : values) {
            const Value value = element;
            if (!value.isObject()) {
                fail(key, QStringLiteral("an element that is not an object"));
            }
            records.append(Record::fromJson(value.toObject()));
        }
        return records;
    }

    Object m_object;
    QString m_recordName;
};

template <>
std::optional<qint64> BasicJSONFields<QJsonObject>::exactInteger(const QJsonValue &value);
template <>
std::optional<qint64> BasicJSONFields<JSONTape::Object>::exactInteger(const JSONTape::Value &value);
extern template class BasicJSONFields<QJsonObject>;
extern template class BasicJSONFields<JSONTape::Object>;
using JSONFields = BasicJSONFields<QJsonObject>;

// Parses a document whose root must be an object.
QJsonObject parseJSONObject(const QByteArray &bytes);

template <typename Record>
Record decodeJSON(const QByteArray &bytes)
{
    return Record::fromJson(parseJSONObject(bytes));
}

} // namespace velbrook
