/*
 * Holds one answer as a status, an ordered header list and a raw body. Factories cover the common
 * shapes: compact JSON objects or arrays tagged application/json, and replies with no body.
 * Headers keep insertion order and may repeat.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>

namespace velbrook::doubles {

// The answer a double gives to one request. Content-Length is added when written.
struct DoubleResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static DoubleResponse json(int status, const QJsonObject &object)
    {
        return {status,
                {{"Content-Type", "application/json"}},
                QJsonDocument(object).toJson(QJsonDocument::Compact)};
    }
    static DoubleResponse json(int status, const QJsonArray &array)
    {
        return {status,
                {{"Content-Type", "application/json"}},
                QJsonDocument(array).toJson(QJsonDocument::Compact)};
    }
    // No headers and an empty body, as in empty(204) for a logout.
    static DoubleResponse empty(int status) { return {status, {}, {}}; }
};

} // namespace velbrook::doubles
