#pragma once

#include <QJsonObject>

namespace velbrook {

// The service's answer to the intent: its opaque state for this sign-in.
struct OAuthIntentResponse {
    QString state;

    static OAuthIntentResponse fromJson(const QJsonObject &object);
};

} // namespace velbrook
