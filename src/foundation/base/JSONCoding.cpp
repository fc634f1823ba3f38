#include "foundation/base/JSONCoding.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace velbrook {

namespace {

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

QString timestamp(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> parseTimestamp(const QString &text, Fraction fraction)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?"
                       "(?:(Z)|([+-])(\\d{2}):(\\d{2}))")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const bool hasFraction = match.capturedLength(7) > 0;
    if (hasFraction && fraction == Fraction::refused) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int milliseconds = 0;
    if (hasFraction) {
        milliseconds = match.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    }
    const QTime clock(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                      milliseconds);
    if (!date.isValid() || !clock.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (match.capturedLength(8) == 0) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == u"-" ? -1 : 1);
    }
    const QDateTime local(date, clock, QTimeZone(offsetSeconds));
    return local.toUTC();
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString urlText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace JSONValue

JSONFields::JSONFields(QJsonObject object, QString recordName)
    : m_object(std::move(object)), m_recordName(std::move(recordName))
{
}

void JSONFields::fail(const QString &key, const QString &problem) const
{
    throw JSONDecodingError(QStringLiteral("%1.%2: %3").arg(m_recordName, key, problem));
}

QJsonValue JSONFields::required(const QString &key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        fail(key, QStringLiteral("missing"));
    }
    if (it->isNull()) {
        fail(key, QStringLiteral("null where a value is required"));
    }
    return *it;
}

std::optional<QJsonValue> JSONFields::optional(const QString &key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<qint64> JSONFields::exactInteger(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Integers without a fraction or exponent are kept exactly by the parser.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    const double number = value.toDouble();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

QString JSONFields::string(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isString()) {
        fail(key, QStringLiteral("not a string"));
    }
    return value.toString();
}

std::optional<QString> JSONFields::optionalString(const QString &key) const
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

qint64 JSONFields::integer(const QString &key) const
{
    const auto number = exactInteger(required(key));
    if (!number) {
        fail(key, QStringLiteral("not a 64-bit integer"));
    }
    return *number;
}

std::optional<qint64> JSONFields::optionalInteger(const QString &key) const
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

double JSONFields::number(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isDouble()) {
        fail(key, QStringLiteral("not a number"));
    }
    return value.toDouble();
}

std::optional<double> JSONFields::optionalNumber(const QString &key) const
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

bool JSONFields::boolean(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isBool()) {
        fail(key, QStringLiteral("not a boolean"));
    }
    return value.toBool();
}

std::optional<bool> JSONFields::optionalBoolean(const QString &key) const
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

QDateTime JSONFields::timestamp(const QString &key, JSONValue::Fraction fraction) const
{
    const auto time = JSONValue::parseTimestamp(string(key), fraction);
    if (!time) {
        fail(key, QStringLiteral("not an ISO 8601 date-time"));
    }
    return *time;
}

std::optional<QDateTime> JSONFields::optionalTimestamp(const QString &key, JSONValue::Fraction fraction) const
{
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

namespace {
std::optional<QUrl> parseUrl(const QString &text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}
} // namespace

QUrl JSONFields::url(const QString &key) const
{
    const auto url = parseUrl(string(key));
    if (!url) {
        fail(key, QStringLiteral("not a URL"));
    }
    return *url;
}

std::optional<QUrl> JSONFields::optionalUrl(const QString &key) const
{
    const auto text = optionalString(key);
    if (!text) {
        return std::nullopt;
    }
    const auto url = parseUrl(*text);
    if (!url) {
        fail(key, QStringLiteral("not a URL"));
    }
    return url;
}

QUuid JSONFields::uuid(const QString &key) const
{
    const auto uuid = JSONValue::parseUuid(string(key));
    if (!uuid) {
        fail(key, QStringLiteral("not a UUID"));
    }
    return *uuid;
}

QJsonObject JSONFields::nestedObject(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isObject()) {
        fail(key, QStringLiteral("not an object"));
    }
    return value.toObject();
}

std::optional<QJsonObject> JSONFields::optionalNestedObject(const QString &key) const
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

QJsonArray JSONFields::array(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray()) {
        fail(key, QStringLiteral("not an array"));
    }
    return value.toArray();
}

std::optional<QJsonArray> JSONFields::optionalArray(const QString &key) const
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
