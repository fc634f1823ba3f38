/*
 * Holds every fixed text of the account sheets as an inline function that builds a fresh QString
 * from a literal. The functions that take a parameter join the caller's value into a fixed frame,
 * as given, with no trimming, escaping or casing. The sheets take their window titles, headings,
 * field placeholders, button titles and divider labels from here, so a wording change made in one
 * place reaches each sheet that calls it.
 */
#pragma once

#include <QString>

// Every text the account sheets show, word for word.
namespace velbrook::SheetStrings {

inline QString cancel()
{
    return QStringLiteral("Cancel");
}
inline QString verify()
{
    return QStringLiteral("Verify");
}
inline QString addEngineer()
{
    return QStringLiteral("Add Engineer");
}
inline QString enrollStudio()
{
    return QStringLiteral("Enroll Studio");
}
inline QString unlockAccount()
{
    return QStringLiteral("Unlock Account");
}
inline QString email()
{
    return QStringLiteral("Email");
}
inline QString password()
{
    return QStringLiteral("Password");
}

inline QString twoFactorHeading()
{
    return QStringLiteral("Two-factor authentication");
}
inline QString twoFactorExplanation()
{
    return QStringLiteral("Enter the six-digit code from your authenticator or phone.");
}
inline QString verificationCode()
{
    return QStringLiteral("Verification code");
}

// Built by concatenation: continueWith(google()) yields "Continue with Google". The provider text
// is inserted exactly as passed.
inline QString continueWith(const QString &provider)
{
    return QStringLiteral("Continue with ") + provider;
}
inline QString connectingTo(const QString &provider)
{
    // Ends with a single ellipsis character, not three dots: connectingTo(apple()) yields
    // "Connecting to Apple…", and anything measuring the text sees one character there.
    return QStringLiteral("Connecting to ") + provider + QStringLiteral("…");
}
inline QString google()
{
    return QStringLiteral("Google");
}
inline QString apple()
{
    return QStringLiteral("Apple");
}

inline QString orUseEmailAndPassword()
{
    return QStringLiteral("or use email and password");
}
inline QString orUseTheAccountPassword()
{
    return QStringLiteral("or use the account password");
}

inline QString forgotPassword()
{
    return QStringLiteral("Forgot password?");
}
inline QString forgotPasswordHelp()
{
    return QStringLiteral("Open Velbrook’s secure password reset page in your browser");
}
inline QString recoveryOpenedHint()
{
    return QStringLiteral("Enter your account email in the browser and follow the reset link. Then return "
                          "here and sign in with your new password.");
}
inline QString recoveryHint()
{
    return QStringLiteral("If you signed up with Google or Apple, try that sign-in button above.");
}
// `address` is the reset page without its scheme ("velbrook.com/forgot-password").
inline QString browserFailed(const QString &address)
{
    // Nothing here adds a scheme or checks the address; whatever the caller passes is shown
    // verbatim between the two fixed parts.
    return QStringLiteral("Couldn’t open your browser. Visit ") + address +
           QStringLiteral(" to reset your password.");
}

// The unlock sheet uses this both as its window title and as its heading label, so a change here
// alters both.
inline QString unlockTitle(const QString &displayName)
{
    return QStringLiteral("Unlock ") + displayName;
}
inline QString unlockExplanation()
{
    return QStringLiteral(
        "Sign in again to open this Engineer’s session list. Passwords are verified securely "
        "and never saved on this Mac.");
}

} // namespace velbrook::SheetStrings
