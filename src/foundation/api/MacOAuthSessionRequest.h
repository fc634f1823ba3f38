#pragma once

#include <QJsonObject>

#include <optional>

namespace velbrook {

// Body handing the tokens of a finished web sign-in to the service (snake_case keys).
struct MacOAuthSessionRequest {
    QString accessToken;
    QString refreshToken;
    std::optional<QString> providerRefreshToken;
    QString authState;

    QJsonObject toJson() const;
};

} // namespace velbrook
