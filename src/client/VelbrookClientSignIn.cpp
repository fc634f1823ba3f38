// Password sign-in and the password unlock of a stored account.
#include "client/UserText.h"
#include "client/VelbrookClient.h"

namespace velbrook {

namespace {

// The e-mail as the Auth API expects it; refuses what cannot be a sign-in before any request.
QString checkedEmail(const QString &email, const QString &password)
{
    const QString normalized = email.trimmed().toLower();
    // Only an '@' and at least six password graphemes are required; input failing either check
    // throws before configuration is loaded or any request is sent.
    if (!normalized.contains(QLatin1Char('@')) || graphemeCount(password) < 6) {
        throw VelbrookError::validation(QStringLiteral("Enter a valid email and password."));
    }
    return normalized;
}

} // namespace

// Builds the grant_type=password address; tokenGrant performs the POST and turns refusals into
// user-facing errors.
QCoro::Task<AuthTokenBundle> VelbrookClient::passwordGrant(QString email, QString password,
                                                           MacConfiguration configuration)
{
    const auto url = authAddress(configuration, QStringLiteral("token"),
                                 {{QStringLiteral("grant_type"), QStringLiteral("password")}});
    if (!url) {
        throw VelbrookError::configuration(QStringLiteral("Velbrook sign-in is not configured."));
    }
    const QMap<QString, QString> body{{QStringLiteral("email"), email},
                                      {QStringLiteral("password"), password}};
    co_return co_await tokenGrant(*url, configuration.supabaseAnonKey, body);
}

QCoro::Task<StoredAccount> VelbrookClient::signIn(QString email, QString password,
                                                  MacAuthenticationContext context)
{
    const QString normalized = checkedEmail(email, password);
    const MacConfiguration configuration = co_await loadConfiguration(false);
    const AuthTokenBundle token = co_await passwordGrant(normalized, password, configuration);
    context.signInMethod = AccountSignInMethod::password;
    // Clears OAuth leftovers in the caller's context, so a password sign-in never stores an OAuth
    // state or provider refresh token.
    context.oauthState.reset();
    context.providerRefreshToken.reset();
    co_await requireMfaIfNeeded(token, context, configuration);
    co_return co_await completeSignIn(token, context);
}

QCoro::Task<StoredAccount> VelbrookClient::unlockWithPassword(StoredAccount account, QString password)
{
    // The stored account's e-mail is used, so unlocking asks only for the password.
    const QString normalized = checkedEmail(account.email, password);
    const MacConfiguration configuration = co_await loadConfiguration(false);
    const AuthTokenBundle token = co_await passwordGrant(normalized, password, configuration);
    // A grant that succeeds for another user is refused before MFA or anything is stored.
    if (token.user.id != account.id) {
        throw VelbrookError::authentication(
            QStringLiteral("That password belongs to a different Velbrook account."));
    }
    // The context is rebuilt from the stored account; an owned studio is required only when the
    // account has no engineer profiles.
    MacAuthenticationContext context;
    context.requiresEngineerProfile = !account.engineers.isEmpty();
    context.requiresOwnedStudio = account.engineers.isEmpty() && !account.ownedStudios.isEmpty();
    context.requiresPasswordOnSwitch = account.requiresPasswordOnSwitch;
    context.signInMethod = AccountSignInMethod::password;
    co_await requireMfaIfNeeded(token, context, configuration);
    co_return co_await completeSignIn(token, context);
}

} // namespace velbrook
