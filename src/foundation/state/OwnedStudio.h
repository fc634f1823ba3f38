#pragma once

#include "foundation/base/JSONTextWriter.h"

#include <QJsonObject>
#include <QString>

namespace velbrook {

// A Studio an account owns.
struct OwnedStudio {
    qint64 id = 0;
    QString name;

    bool operator==(const OwnedStudio &) const = default;

    // The service's form.
    QJsonObject toJson() const;
    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static OwnedStudio fromJson(const Object &object);
};

} // namespace velbrook
