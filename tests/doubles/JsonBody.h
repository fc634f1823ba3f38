/*
 * Checks a request body strictly: it must parse as one JSON object, every required key must be
 * present, and every key must be either required or optional. Any null value anywhere is rejected.
 * The constructor is private, so parse is the only way to get a JsonBody. The typed getters return
 * nothing when a key is absent or has a different JSON type.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <optional>

namespace velbrook::doubles {

// Strict reader of a request's JSON object body, for the doubles: the body must be one
// object holding the required keys, possibly the optional ones, and nothing else.
class JsonBody {
public:
    static std::optional<JsonBody> parse(const QByteArray &bytes, const QStringList &required,
                                         const QStringList &optional = {})
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = document.object();
        for (const QString &key : required) {
            if (!object.contains(key) || object.value(key).isNull()) {
                return std::nullopt;
            }
        }
        // An unlisted key fails the whole body even when all required keys are present.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!required.contains(it.key()) && !optional.contains(it.key())) {
                return std::nullopt;
            }
            if (it.value().isNull()) {
                return std::nullopt; // the program leaves absent values out, never null
            }
        }
        return JsonBody(object);
    }

    bool has(const QString &key) const { return m_object.contains(key); }
    std::optional<QString> string(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        // A number or boolean under the key yields nothing; it is not converted to a string.
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    std::optional<qint64> integer(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (!value.isDouble()) {
            return std::nullopt;
        }
        const double number = value.toDouble();
        // Only whole numbers within ±2^53, where every integer is exact in a double, are accepted;
        // 3.5 or 1e20 give nothing.
        if (number != std::floor(number) || std::abs(number) > 9007199254740992.0) {
            return std::nullopt;
        }
        return value.toInteger();
    }
    const QJsonObject &object() const { return m_object; }

private:
    explicit JsonBody(QJsonObject object) : m_object(std::move(object)) {}
    QJsonObject m_object;
};

} // namespace velbrook::doubles
