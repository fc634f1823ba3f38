#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// The signed-in account's user as the service describes it.
struct CompanionUser {
    QString id;
    QString email;
    QString displayName;
    std::optional<QUrl> avatarUrl;

    bool operator==(const CompanionUser &) const = default;

    QJsonObject toJson() const;
    static CompanionUser fromJson(const QJsonObject &object);
};

size_t qHash(const CompanionUser &user, size_t seed = 0);

} // namespace velbrook
