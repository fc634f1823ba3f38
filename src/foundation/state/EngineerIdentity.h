#pragma once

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

    QJsonObject toJson() const;
    static EngineerIdentity fromJson(const QJsonObject &object);
};

} // namespace velbrook
