#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace velbrook {

// The service's answer: where and under which signature the file may be uploaded.
struct PrepareUploadResponse {
    QUrl signedUrl;
    QString token;
    QString bucket;
    QString path;
    QString fileName;
    qint64 fileSize = 0;
    // Kept only; nothing acts on it.
    qint64 maxBytes = 0;
    bool heldForPayment = false;
    // The signed address exactly as received: its scheme is checked on this text, because
    // QUrl lower-cases schemes.
    QString signedUrlText;

    QJsonObject toJson() const;
    static PrepareUploadResponse fromJson(const QJsonObject &object);
};

} // namespace velbrook
