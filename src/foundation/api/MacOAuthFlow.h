#pragma once

#include "foundation/api/OAuthProvider.h"

#include <QUrl>

namespace velbrook {

// One web sign-in in progress; held in memory only, never stored or sent.
struct MacOAuthFlow {
    OAuthProvider provider = OAuthProvider::google;
    MacOAuthRole role = MacOAuthRole::engineer;
    QString state;
    QString codeVerifier;
    QUrl authorizationURL;
};

} // namespace velbrook
