/*
 * Maps providers and roles to and from the text the service uses, matching exactly and with case
 * significant.
 */
#include "foundation/api/OAuthProvider.h"

namespace velbrook {

QString rawValue(OAuthProvider provider)
{
    // With two enumerators, every value other than google yields "apple".
    return provider == OAuthProvider::google ? QStringLiteral("google") : QStringLiteral("apple");
}

std::optional<OAuthProvider> oauthProviderFromRaw(const QString &raw)
{
    // Matching through rawValue keeps each text in one place; "Google" or "" finds nothing and
    // yields nullopt.
    for (OAuthProvider provider : allOAuthProviders()) {
        if (raw == rawValue(provider)) {
            return provider;
        }
    }
    return std::nullopt;
}

const QList<OAuthProvider> &allOAuthProviders()
{
    // Built once on first call; the returned reference stays valid for the program's life.
    static const QList<OAuthProvider> providers{OAuthProvider::google, OAuthProvider::apple};
    return providers;
}

QString rawValue(MacOAuthRole role)
{
    return role == MacOAuthRole::engineer ? QStringLiteral("engineer") : QStringLiteral("studio_owner");
}

std::optional<MacOAuthRole> macOAuthRoleFromRaw(const QString &raw)
{
    // "studioOwner" is refused; only "studio_owner" maps to studioOwner.
    if (raw == u"engineer") {
        return MacOAuthRole::engineer;
    }
    if (raw == u"studio_owner") {
        return MacOAuthRole::studioOwner;
    }
    return std::nullopt;
}

} // namespace velbrook
