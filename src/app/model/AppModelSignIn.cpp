/*
 * Runs every sign-in, unlock and code verification through authenticate. beginAuthentication
 * guards and sets the loading flag, the work function yields a StoredAccount, activate selects it,
 * and finishAuthentication settles flags and errors. Requirements come from authenticationContext
 * for a sign-in intent or from unlockContext for a stored account. Web flows go through
 * webAuthentication, which begins OAuth with the client, opens the browser through m_oauthSession
 * and completes with the callback. cancelWebSignIn sets a flag that is checked between those
 * steps, and a MacMfaRequired failure turns into requiresMfa instead of an error message.
 */
#include "app/model/AppModel.h"

#include "client/MacMfaRequired.h"
#include "client/OAuthWebSession.h"
#include "client/VelbrookClient.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/SharedStore.h"

#include <QPointer>

namespace velbrook {

// rosterEngineer pins the expected Engineer id and always requires a password on switch. engineer
// requires a password only while a Studio is enrolled. studioOwner alone sets a role and requires
// an owned Studio.
AppModel::AuthenticationRequirements AppModel::authenticationContext(const SignInIntent &intent) const
{
    AuthenticationRequirements requirements;
    switch (intent.kind()) {
    case SignInIntent::Kind::rosterEngineer:
        // SignInIntent::rosterEngineer is the only way to make this kind, and it always sets the
        // identity.
        requirements.context.expectedEngineerID = intent.identity()->id;
        requirements.context.requiresEngineerProfile = true;
        requirements.context.requiresPasswordOnSwitch = true;
        break;
    case SignInIntent::Kind::engineer:
        requirements.context.requiresEngineerProfile = true;
        requirements.context.requiresPasswordOnSwitch = m_state.enrolledStudio.has_value();
        break;
    case SignInIntent::Kind::studioOwner:
        requirements.role = MacOAuthRole::studioOwner;
        requirements.context.requiresOwnedStudio = true;
        break;
    }
    return requirements;
}

// An account with engineers unlocks as an Engineer; otherwise it unlocks as a Studio owner, which
// requires an owned Studio only if it has one. For example, an account with no engineers and no
// owned Studios gets the owner role and requiresOwnedStudio false.
AppModel::AuthenticationRequirements AppModel::unlockContext(const StoredAccount &account)
{
    const bool engineer = !account.engineers.isEmpty();
    AuthenticationRequirements requirements;
    requirements.role = engineer ? MacOAuthRole::engineer : MacOAuthRole::studioOwner;
    requirements.context.requiresEngineerProfile = engineer;
    requirements.context.requiresOwnedStudio = !engineer && !account.ownedStudios.isEmpty();
    requirements.context.requiresPasswordOnSwitch = account.requiresPasswordOnSwitch;
    return requirements;
}

bool AppModel::beginAuthentication(AuthenticationKind kind, std::optional<OAuthProvider> provider)
{
    // Password sign-in and unlock are not guarded, so they go ahead even while another
    // authentication holds the loading flag.
    const bool guarded =
        kind != AuthenticationKind::passwordSignIn && kind != AuthenticationKind::passwordUnlock;
    // Tested and set with nothing awaited between: of two guarded calls only the first runs.
    if (guarded && m_isLoading) {
        return false;
    }
    setIsLoading(true);
    if (provider) {
        setActiveOAuthProvider(provider);
    }
    setErrorMessage(std::nullopt);
    return true;
}

bool AppModel::finishAuthentication(AuthenticationKind kind, const std::exception_ptr &failure)
{
    const bool web = kind == AuthenticationKind::webSignIn || kind == AuthenticationKind::webUnlock;
    if (!failure) {
        if (kind == AuthenticationKind::codeVerification) {
            setRequiresMfa(false);
        }
    } else {
        bool needsCode = false;
        // During code verification a MacMfaRequired is not singled out; it is shown like any other
        // failure.
        if (kind != AuthenticationKind::codeVerification) {
            try {
                // The exception is rethrown only to test its type.
                std::rethrow_exception(failure);
            } catch (const MacMfaRequired &) {
                needsCode = true;
            } catch (...) {
            }
        }
        if (needsCode) {
            setRequiresMfa(true);
            setErrorMessage(std::nullopt);
        } else {
            showFailure(failure);
        }
    }
    setIsLoading(false);
    // The active provider is cleared only for the two web kinds, which are the only kinds given a
    // provider.
    if (web) {
        setActiveOAuthProvider(std::nullopt);
    }
    // Returns true only when both the work and the activation succeeded.
    return !failure;
}

QCoro::Task<bool> AppModel::authenticate(AuthenticationKind kind, std::optional<OAuthProvider> provider,
                                         std::function<QCoro::Task<StoredAccount>()> work)
{
    if (!beginAuthentication(kind, provider)) {
        co_return false;
    }
    const QPointer<AppModel> self(this);
    std::exception_ptr failure;
    try {
        // Failures from the work and from activate, including the store write there, are caught
        // here and settled by finishAuthentication.
        StoredAccount account = co_await work();
        if (!self) {
            co_return false;
        }
        co_await activate(std::move(account));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // If the model is gone, false is returned without touching any flags.
        co_return false;
    }
    co_return finishAuthentication(kind, failure);
}

// The work functions below are not coroutines themselves: each returns the task of a
// coroutine that took its arguments by value, so their captures need not outlive them.

QCoro::Task<bool> AppModel::signIn(QString email, QString password, SignInIntent intent)
{
    // The lambda captures by value and returns the client's task, so nothing depends on this
    // frame.
    return authenticate(AuthenticationKind::passwordSignIn, std::nullopt, [this, email, password, intent] {
        return m_client.signIn(email, password, authenticationContext(intent).context);
    });
}

QCoro::Task<bool> AppModel::signInWithOAuth(OAuthProvider provider, SignInIntent intent)
{
    return authenticate(AuthenticationKind::webSignIn, provider, [this, provider, intent] {
        return webAuthentication(provider, authenticationContext(intent), std::nullopt);
    });
}

QCoro::Task<bool> AppModel::unlock(StoredAccount account, QString password)
{
    return authenticate(AuthenticationKind::passwordUnlock, std::nullopt,
                        [this, account, password] { return m_client.unlockWithPassword(account, password); });
}

QCoro::Task<bool> AppModel::unlockWithOAuth(StoredAccount account, OAuthProvider provider)
{
    return authenticate(AuthenticationKind::webUnlock, provider, [this, account, provider] {
        return webAuthentication(provider, unlockContext(account), account.id);
    });
}

QCoro::Task<bool> AppModel::verifyMfa(QString code)
{
    return authenticate(AuthenticationKind::codeVerification, std::nullopt,
                        [this, code] { return m_client.verifyMfa(code); });
}

QCoro::Task<StoredAccount> AppModel::webAuthentication(OAuthProvider provider,
                                                       AuthenticationRequirements requirements,
                                                       std::optional<QString> requiredAccountID)
{
    const QPointer<AppModel> self(this);
    // The flag is reset at each start so an earlier cancel cannot end this flow.
    m_webSignInCancelled = false;
    MacOAuthFlow flow = co_await m_client.beginOAuth(provider, requirements.role);
    if (!self) {
        // If the model was destroyed during the await, a CancellationError is thrown rather than
        // continuing.
        throw CancellationError();
    }
    // Cancelled before the browser opened: it must not open behind a closed sheet.
    if (m_webSignInCancelled) {
        throw VelbrookError::authentication(OAuthWebSession::cancelledMessage());
    }
    // The text as the browser sent it: the client's check of its exact form must see
    // what arrived, not QUrl's reading of it.
    const QString callback = co_await m_oauthSession.authenticate(flow.authorizationURL);
    if (!self) {
        throw CancellationError();
    }
    // An unlock passes its stored account's id; a sign-in passes none.
    co_return co_await m_client.completeOAuth(callback, std::move(flow), requirements.context,
                                              std::move(requiredAccountID));
}

QCoro::Task<> AppModel::activate(StoredAccount account)
{
    const QPointer<AppModel> self(this);
    setSelectedAccountID(account.id);
    // Errors from the store propagate to authenticate, which shows them.
    m_store.setActiveAccount(account.id);
    co_await reloadState();
    if (!self) {
        co_return;
    }
    // Sessions are loaded only for accounts with Engineer profiles.
    if (!account.engineers.isEmpty()) {
        co_await loadSessions(account);
    }
}

void AppModel::cancelWebSignIn()
{
    // The flag covers the gap before the browser opens; cancel on the session covers the browser
    // step.
    m_webSignInCancelled = true;
    m_oauthSession.cancel();
}

QCoro::Task<> AppModel::cancelPendingMfa()
{
    // Clears the pending code at once; the task form only fits the caller's interface.
    m_client.clearPendingMfa();
    co_return;
}

QCoro::Task<> AppModel::handleOAuthUnlockRequest(OAuthUnlockRequest request)
{
    const QPointer<AppModel> self(this);
    // The request is cleared first so it is handled once, and the reload lets the lookup see the
    // currently saved accounts.
    setRequestedOAuthUnlock(std::nullopt);
    co_await reloadState();
    if (!self) {
        co_return;
    }
    for (const StoredAccount &account : m_state.accounts) {
        if (account.id == request.accountID) {
            co_await unlockWithOAuth(account, request.provider);
            co_return;
        }
    }
    // Reached only when no saved account has the requested id.
    setErrorMessage(QStringLiteral("That Engineer account is no longer saved on this Mac."));
}

} // namespace velbrook
