#pragma once

#include "foundation/api/OAuthProvider.h"

#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace velbrook {

// Body announcing a web sign-in to the service.
struct OAuthIntentRequest {
    QString kind;
    OAuthProvider provider = OAuthProvider::google;
    QString mode;
    MacOAuthRole role = MacOAuthRole::engineer;
    QString nativeTarget;

    QJsonObject toJson() const;
};

// The service's answer to the intent: its opaque state for this sign-in.
struct OAuthIntentResponse {
    QString state;

    static OAuthIntentResponse fromJson(const QJsonObject &object);
};

// One web sign-in in progress; held in memory only, never stored or sent.
struct MacOAuthFlow {
    OAuthProvider provider = OAuthProvider::google;
    MacOAuthRole role = MacOAuthRole::engineer;
    QString state;
    QString codeVerifier;
    QUrl authorizationURL;
};

// Body handing the tokens of a finished web sign-in to the service (snake_case keys).
struct MacOAuthSessionRequest {
    QString accessToken;
    QString refreshToken;
    std::optional<QString> providerRefreshToken;
    QString authState;

    QJsonObject toJson() const;
};

} // namespace velbrook
