/*
 * Serialises a report into the tracker's JSON event and wraps it in a one-item envelope. toJson
 * writes only the fields that are set. envelope encodes that payload first and then builds the two
 * headers around it, the item header recording the payload's byte length.
 */
#include "foundation/crash/CrashEvent.h"

#include "foundation/base/JSONCoding.h"

#include <QJsonArray>
#include <QUuid>

namespace velbrook {

QString CrashEvent::newEventId()
{
    // Id128 yields the bare 32 hexadecimal digits, without braces or hyphens.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QJsonObject CrashEvent::toJson() const
{
    QJsonObject json{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("level"), level},
        {QStringLiteral("platform"), platform},
    };
    // Unset or empty fields are left out rather than written as null or empty.
    if (timestamp.isValid()) {
        json.insert(QStringLiteral("timestamp"), JSONValue::timestamp(timestamp));
    }
    if (!release.isEmpty()) {
        json.insert(QStringLiteral("release"), release);
    }
    if (!environment.isEmpty()) {
        json.insert(QStringLiteral("environment"), environment);
    }
    if (user) {
        json.insert(QStringLiteral("user"), *user);
    }
    if (extra) {
        json.insert(QStringLiteral("extra"), *extra);
    }
    if (request) {
        json.insert(QStringLiteral("request"), *request);
    }
    if (!breadcrumbs.isEmpty()) {
        QJsonArray values;
        for (const QJsonObject &breadcrumb : breadcrumbs) {
            values.append(breadcrumb);
        }
        // Lists go inside an object under "values", the shape the tracker reads for breadcrumbs
        // and exceptions.
        json.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), values}});
    }
    JSONValue::putOptional(json, QStringLiteral("server_name"), serverName);
    if (message) {
        json.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), *message}});
    }
    if (!exceptions.isEmpty()) {
        QJsonArray values;
        for (const Exception &exception : exceptions) {
            // Each exception's mechanism type and handled flag are nested in a mechanism object.
            values.append(QJsonObject{
                {QStringLiteral("type"), exception.type},
                {QStringLiteral("value"), exception.value},
                {QStringLiteral("mechanism"), QJsonObject{{QStringLiteral("type"), exception.mechanism},
                                                          {QStringLiteral("handled"), exception.handled}}},
            });
        }
        json.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (!contexts.isEmpty()) {
        QJsonObject object;
        for (auto it = contexts.cbegin(); it != contexts.cend(); ++it) {
            object.insert(it.key(), it.value());
        }
        json.insert(QStringLiteral("contexts"), object);
    }
    if (!tags.isEmpty()) {
        QJsonObject object;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
            object.insert(it.key(), it.value());
        }
        json.insert(QStringLiteral("tags"), object);
    }
    return json;
}

QByteArray CrashEvent::envelope() const
{
    // One encoder serves all three parts, so the length in the item header matches the payload
    // bytes.
    const JSONEncoder encoder = makeJSONEncoder();
    const QByteArray payload = encoder.encode(toJson());
    // sent_at is the time the envelope is built; timestamp remains the time of the event.
    const QByteArray header = encoder.encode(QJsonObject{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("sent_at"), JSONValue::timestamp(QDateTime::currentDateTimeUtc())},
    });
    const QByteArray itemHeader = encoder.encode(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("event")},
        {QStringLiteral("content_type"), QStringLiteral("application/json")},
        {QStringLiteral("length"), payload.size()},
    });
    // Each of the three JSON lines ends in a newline, the payload included.
    return header + '\n' + itemHeader + '\n' + payload + '\n';
}

} // namespace velbrook
