// Turning a verified token into a stored account, and the unlock check of private data.
#include "client/VelbrookClient.h"
#include "foundation/api/MacOAuthSessionRequest.h"
#include "foundation/api/CompanionAccountResponse.h"
#include "foundation/store/SharedStore.h"

namespace velbrook {

// Checks the service's account answer against what the sign-in requires, then builds the stored
// account and commits the token. The token is saved only after every check has passed, and the
// pending challenge is cleared only after the save.
QCoro::Task<StoredAccount> VelbrookClient::completeSignIn(AuthTokenBundle token,
                                                          MacAuthenticationContext context)
{
    // An OAuth sign-in posts both tokens and the auth state with no bearer header; any other
    // sign-in reads the account with the access token as bearer.
    HttpExchange accountRequest = [&] {
        if (context.oauthState) {
            MacOAuthSessionRequest body;
            body.accessToken = token.accessToken;
            body.refreshToken = token.refreshToken;
            body.providerRefreshToken = context.providerRefreshToken;
            body.authState = *context.oauthState;
            return makeRequest(QStringLiteral("/api/mac/oauth/session"), "POST", {}, std::nullopt,
                               body.toJson());
        }
        return makeRequest(QStringLiteral("/api/mac/account"), "GET", {}, token.accessToken);
    }();
    const CompanionAccountResponse response =
        co_await send<CompanionAccountResponse>(std::move(accountRequest));

    // The checks run in order and the first failure wins: an account with neither ability, signed
    // in where an Engineer profile is required, gets the Engineer message rather than the general
    // one at the end.
    if (context.requiresEngineerProfile && !response.canUploadSessionFiles) {
        throw VelbrookError::authorization(
            QStringLiteral("That account does not have an active Engineer profile."));
    }
    if (context.requiresOwnedStudio && !response.canEnrollSharedStudioMac) {
        throw VelbrookError::authorization(QStringLiteral("That account does not own an active Studio."));
    }
    if (context.expectedEngineerID && std::none_of(response.engineers.cbegin(), response.engineers.cend(),
                                                   [&](const EngineerIdentity &engineer) {
                                                       return engineer.id == *context.expectedEngineerID;
                                                   })) {
        throw VelbrookError::authorization(
            QStringLiteral("That sign-in does not belong to the selected Engineer."));
    }
    if (!response.canUploadSessionFiles && !response.canEnrollSharedStudioMac) {
        throw VelbrookError::authorization(
            QStringLiteral("This account does not have an active Engineer profile or an owned Studio."));
    }

    const QDateTime now = m_clock->now();
    StoredAccount account;
    account.id = response.user.id;
    account.email = response.user.email;
    account.displayName = response.user.displayName;
    account.avatarUrl = response.user.avatarUrl;
    account.engineers = response.engineers;
    account.ownedStudios = response.ownedStudios;
    // Past the checks above, an account that cannot upload can always enroll a shared studio Mac,
    // so studioOwner is the only other kind.
    account.kind =
        response.canUploadSessionFiles ? StoredAccountKind::engineer : StoredAccountKind::studioOwner;
    account.requiresPasswordOnSwitch = context.requiresPasswordOnSwitch;
    account.signInMethod = context.signInMethod;
    account.lastAuthenticatedAt = now;
    account.interactiveUnlockExpiresAt = now.addSecs(StoredAccount::unlockWindowSeconds);
    account.addedAt = now;

    // The account the service describes must be the token's own user, or nothing is saved.
    if (account.id != token.user.id) {
        throw VelbrookError::authentication(QStringLiteral("Secure sign-in returned a different account."));
    }
    co_await commitToken(token, account);
    m_pendingMfa.reset();
    co_return account;
}

QCoro::Task<> VelbrookClient::requireInteractiveUnlock(QString accountID)
{
    // The state is read from the store on each call, so a lock or an expiry recorded elsewhere is
    // seen at once; an account that is not stored counts as locked.
    const CompanionState state = m_store->loadState();
    const auto account = std::find_if(state.accounts.cbegin(), state.accounts.cend(),
                                      [&](const StoredAccount &stored) { return stored.id == accountID; });
    if (account == state.accounts.cend() || account->requiresInteractiveUnlock(m_clock->now())) {
        throw VelbrookError::authentication(
            QStringLiteral("Unlock this account again to open its private files."));
    }
    co_return;
}

} // namespace velbrook
