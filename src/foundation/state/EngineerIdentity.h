#pragma once

#include "foundation/base/JSONTextWriter.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// One Engineer profile at one Studio; both the stored and the wire form.
struct EngineerIdentity {
    qint64 id = 0;
    qint64 studioId = 0;
    QString studioName;
    QString name;
    QString role;
    std::optional<QUrl> photoUrl;

    bool operator==(const EngineerIdentity &) const = default;

    // The service's form.
    QJsonObject toJson() const;
    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static EngineerIdentity fromJson(const Object &object);
};

} // namespace velbrook
