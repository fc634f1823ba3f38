/*
 * Builds the three sign-in intents and gives each one a sheet id, a title and a message. Only
 * rosterEngineer carries an identity, and its id, title and message are drawn from that identity.
 */
#include "app/model/SignInIntent.h"

namespace velbrook {

SignInIntent SignInIntent::rosterEngineer(EngineerIdentity identity)
{
    return SignInIntent(Kind::rosterEngineer, std::move(identity));
}

SignInIntent SignInIntent::engineer()
{
    return SignInIntent(Kind::engineer);
}

SignInIntent SignInIntent::studioOwner()
{
    return SignInIntent(Kind::studioOwner);
}

QString SignInIntent::id() const
{
    switch (m_kind) {
    case Kind::rosterEngineer:
        // Each roster Engineer gets a separate sheet; for example, Engineer id 42 gives
        // "roster-42".
        return QStringLiteral("roster-") + QString::number(m_identity->id);
    case Kind::engineer:
        return QStringLiteral("engineer");
    case Kind::studioOwner:
        return QStringLiteral("studio-owner");
    }
    // Reached only for a value outside the three kinds; the result is empty.
    return {};
}

QString SignInIntent::title() const
{
    switch (m_kind) {
    case Kind::rosterEngineer:
        return QStringLiteral("Add ") + m_identity->name;
    case Kind::engineer:
        return QStringLiteral("Add Engineer Account");
    case Kind::studioOwner:
        return QStringLiteral("Set Up a Shared Studio Mac");
    }
    return {};
}

QString SignInIntent::message() const
{
    switch (m_kind) {
    case Kind::rosterEngineer:
        return m_identity->name + QStringLiteral(" must sign in to their own Velbrook account.");
    case Kind::engineer:
        return QStringLiteral("Sign in with the Engineer account that should deliver files from Finder.");
    case Kind::studioOwner:
        return QStringLiteral(
            "A Studio owner enrolls this Mac. Every Engineer will still sign in personally.");
    }
    return {};
}

} // namespace velbrook
