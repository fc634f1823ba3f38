#pragma once

#include "foundation/api/OAuthProvider.h"

#include <QString>

namespace velbrook {

// A Google or Apple unlock of a stored account that the model asks the root view to start.
struct OAuthUnlockRequest {
    QString accountID;
    OAuthProvider provider = OAuthProvider::google;

    bool operator==(const OAuthUnlockRequest &) const = default;
};

} // namespace velbrook
