#pragma once

#include <QJsonObject>
#include <QString>

namespace velbrook {

// The deployment's information file ("velbrook-info.json"): a JSON object of string
// settings. It is read afresh on every call so a changed file takes effect at once.
//
// Where it is looked for, first match wins:
//   1. the file named by VELBROOK_INFO_FILE;
//   2. beside the executable (the build tree);
//   3. <prefix>/share/velbrook/ relative to the executable's folder.
class BundleInfo {
public:
    static QString filePath();
    static QJsonObject dictionary();

    // The value of a key when it is a JSON string; nothing for any other type.
    static std::optional<QString> string(const QString &key);
};

} // namespace velbrook
