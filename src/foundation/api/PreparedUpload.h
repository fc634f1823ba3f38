#pragma once

#include "foundation/base/JSONTextWriter.h"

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

    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static PreparedUpload fromJson(const Object &object);
};

} // namespace velbrook
