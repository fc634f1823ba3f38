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

    // URLs that share their data are equal without a look at their parts: a state file's
    // uploads are compared at every write, and reading shares the URLs of equal texts.
    bool operator==(const PreparedUpload &other) const;

    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static PreparedUpload fromJson(const Object &object);
};

} // namespace velbrook
