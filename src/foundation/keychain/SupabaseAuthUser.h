#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velbrook {

// The backend's user as its Auth service reports it. `id` is the account id
// everywhere in the program.
struct SupabaseAuthUser {
    QString id;
    std::optional<QString> email;

    bool operator==(const SupabaseAuthUser &) const = default;

    QJsonObject toJson() const;
    static SupabaseAuthUser fromJson(const QJsonObject &object);
};

} // namespace velbrook
