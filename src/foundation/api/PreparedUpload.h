#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// The storage upload the service prepared for one file, with its resume state.
struct PreparedUpload {
    QUrl signedUrl;
    QString token;
    QString bucket;
    QString path;
    QString fileName;
    qint64 fileSize = 0;
    std::optional<QUrl> tusUploadUrl;
    qint64 uploadedBytes = 0;

    bool operator==(const PreparedUpload &) const = default;

    QJsonObject toJson() const;
    static PreparedUpload fromJson(const QJsonObject &object);
};

} // namespace velbrook
