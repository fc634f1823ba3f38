#pragma once

#include <QJsonObject>
#include <QString>

namespace velbrook {

// A Studio an account owns.
struct OwnedStudio {
    qint64 id = 0;
    QString name;

    bool operator==(const OwnedStudio &) const = default;

    QJsonObject toJson() const;
    static OwnedStudio fromJson(const QJsonObject &object);
};

} // namespace velbrook
