#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velbrook {

// Web sign-in providers, in the order they are offered.
enum class OAuthProvider { google, apple };

QString rawValue(OAuthProvider provider);
std::optional<OAuthProvider> oauthProviderFromRaw(const QString &raw);
const QList<OAuthProvider> &allOAuthProviders();

// The kind of account a web sign-in creates. Only the snake_case text is accepted.
enum class MacOAuthRole { engineer, studioOwner };

QString rawValue(MacOAuthRole role);
std::optional<MacOAuthRole> macOAuthRoleFromRaw(const QString &raw);

} // namespace velbrook
