#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velbrook {

// Body of an unsuccessful answer of the service.
struct APIErrorPayload {
    // The message meant for the user.
    std::optional<QString> error;
    std::optional<QString> code;

    QJsonObject toJson() const;
    static APIErrorPayload fromJson(const QJsonObject &object);
};

} // namespace velbrook
