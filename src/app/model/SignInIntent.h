#pragma once

#include "foundation/state/EngineerIdentity.h"

#include <QString>

#include <optional>

namespace velbrook {

// Which sign-in the model asks the views to show.
class SignInIntent {
public:
    enum class Kind { rosterEngineer, engineer, studioOwner };

    // A named Engineer of the enrolled Studio's roster signs in to their own account.
    static SignInIntent rosterEngineer(EngineerIdentity identity);
    static SignInIntent engineer();
    static SignInIntent studioOwner();

    Kind kind() const { return m_kind; }
    // Only for rosterEngineer.
    const std::optional<EngineerIdentity> &identity() const { return m_identity; }

    // One sheet per id.
    QString id() const;
    QString title() const;
    QString message() const;

    bool operator==(const SignInIntent &) const = default;

private:
    explicit SignInIntent(Kind kind, std::optional<EngineerIdentity> identity = std::nullopt)
        : m_kind(kind), m_identity(std::move(identity))
    {}

    Kind m_kind;
    std::optional<EngineerIdentity> m_identity;
};

} // namespace velbrook
