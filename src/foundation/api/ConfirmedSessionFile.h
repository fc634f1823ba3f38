#pragma once

#include <QJsonObject>
#include <QString>

namespace velbrook {

// The file as the session lists it after the confirmation.
struct ConfirmedSessionFile {
    QString name;
    QString path;

    QJsonObject toJson() const;
    static ConfirmedSessionFile fromJson(const QJsonObject &object);
};

} // namespace velbrook
