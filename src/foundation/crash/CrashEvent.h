#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace velbrook {

// One report for the error tracker. The fields a before-send hook may change are the
// ones a report can carry personal data in: user, extra, request, breadcrumbs, server
// name, message, exception values and the device context.
struct CrashEvent {
    struct Exception {
        QString type;
        QString value;
        // How it was caught: "error", "signalhandler", "AppHang".
        QString mechanism = QStringLiteral("error");
        bool handled = true;

        bool operator==(const Exception &) const = default;
    };

    // 32 lower-case hexadecimal digits, as the tracker expects.
    QString eventId;
    QDateTime timestamp;
    QString level = QStringLiteral("error");
    QString platform = QStringLiteral("native");
    QString release;
    QString environment;

    std::optional<QJsonObject> user;
    std::optional<QJsonObject> extra;
    std::optional<QJsonObject> request;
    QList<QJsonObject> breadcrumbs;
    std::optional<QString> serverName;
    std::optional<QString> message;
    QList<Exception> exceptions;
    QMap<QString, QJsonObject> contexts;
    QMap<QString, QString> tags;

    static QString newEventId();

    // The tracker's event payload. Throws JSONEncodingError for a non-finite number.
    QJsonObject toJson() const;
    // The event as a one-item envelope, ready to POST.
    QByteArray envelope() const;

    bool operator==(const CrashEvent &) const = default;
};

} // namespace velbrook
