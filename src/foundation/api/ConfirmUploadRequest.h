#pragma once

#include <QJsonObject>
#include <QString>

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

} // namespace velbrook
