#pragma once

#include <QJsonObject>
#include <QString>

namespace velbrook {

// Body of the upload preparation of one file.
struct PrepareUploadRequest {
    qint64 bookingId = 0;
    QString fileName;
    qint64 fileSize = 0;

    QJsonObject toJson() const;
    static PrepareUploadRequest fromJson(const QJsonObject &object);
};

} // namespace velbrook
