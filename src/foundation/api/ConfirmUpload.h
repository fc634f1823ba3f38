#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velbrook {

// Body of the upload confirmation of one file.
struct ConfirmUploadRequest {
    qint64 bookingId = 0;
    QString path;
    QString fileName;
    QString originalFileName;
    qint64 fileSize = 0;

    QJsonObject toJson() const;
    static ConfirmUploadRequest fromJson(const QJsonObject &object);
};

// The file as the session lists it after the confirmation.
struct ConfirmedSessionFile {
    QString name;
    QString path;

    QJsonObject toJson() const;
    static ConfirmedSessionFile fromJson(const QJsonObject &object);
};

// The service's answer to the confirmation; `uploaded` false is a failed delivery.
struct ConfirmUploadResponse {
    bool uploaded = false;
    std::optional<bool> replayed;
    bool heldForPayment = false;
    ConfirmedSessionFile file;

    QJsonObject toJson() const;
    static ConfirmUploadResponse fromJson(const QJsonObject &object);
};

} // namespace velbrook
