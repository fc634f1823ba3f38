#pragma once

#include "foundation/api/OAuthProvider.h"

#include <QJsonObject>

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

} // namespace velbrook
