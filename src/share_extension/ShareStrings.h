/*
 * Supplies every fixed text the share tool shows as inline functions, each building a new QString
 * on each call with no shared state. Most return a constant sentence or label. The functions that
 * take a file name or label join it to the text unchanged, always putting the name first.
 * ShareViewModel uses several of them as error messages: some directly, and deliveryNotPrepared as
 * the fallback when an error has no words of its own.
 */
#pragma once

#include <QString>

// Every text the share tool shows, word for word.
namespace velbrook::ShareStrings {

inline QString chooseAtLeastOneFile()
{
    return QStringLiteral("Choose at least one file to send.");
}
inline QString notASupportedItem()
{
    return QStringLiteral("This Finder item is not a supported file.");
}
inline QString fileNotProvided()
{
    return QStringLiteral("Finder did not provide the selected file.");
}
// The name is used exactly as passed. With "take.wav" this gives "take.wav could not be found. It
// may have been moved or deleted."
inline QString fileNotFound(const QString &name)
{
    return name + QStringLiteral(" could not be found. It may have been moved or deleted.");
}
inline QString fileNotReadable(const QString &name)
{
    return name + QStringLiteral(" could not be read.");
}
inline QString changedWhileCopying(const QString &name)
{
    // This follows the same pattern as the other name-first messages: the name leads and the
    // sentence follows with a leading space.
    return name + QStringLiteral(" changed while Velbrook was copying it. Try again when it is saved.");
}
inline QString notASupportedSessionFile(const QString &name)
{
    return name + QStringLiteral(" is not a supported session file.");
}
inline QString notARegularFile(const QString &name)
{
    return name + QStringLiteral(" is not a regular file.");
}
inline QString emptyFile(const QString &name)
{
    return name + QStringLiteral(" is empty.");
}
// Both arguments are joined as they are. With name "mix.wav" and limitLabel "2 GB" this gives
// "mix.wav is larger than the 2 GB limit."
inline QString overLimit(const QString &name, const QString &limitLabel)
{
    return name + QStringLiteral(" is larger than the ") + limitLabel + QStringLiteral(" limit.");
}
// A bare label rather than a sentence, so it has no closing full stop.
inline QString sessionFile()
{
    return QStringLiteral("Session file");
}

// ShareViewModel::revalidateSelection shows this when the selected account has gone from the store
// or has locked while the session list or the confirm step was open.
inline QString accountLocked()
{
    return QStringLiteral("This account has locked. Sign in again to continue.");
}
// ShareViewModel::queueDelivery shows this when a fresh read of the account finds it missing or
// locked just before staging.
inline QString unlockBeforeSending()
{
    return QStringLiteral("Unlock this account again before sending files.");
}
// ShareViewModel::openQueuedJob shows this when the job was saved but the hand-off to the app did
// not report success.
inline QString savedInQueue()
{
    return QStringLiteral(
        "Your files are saved in the queue. Open Velbrook from Applications to continue the delivery.");
}
// ShareViewModel::openApp wraps this in a configuration error when the app did not open, keeping
// the current phase.
inline QString appCouldNotOpen()
{
    return QStringLiteral("Velbrook for Mac could not be opened. Open it from Applications and try again.");
}
// ShareViewModel::openReauthentication uses this when reauthenticationURL cannot build a valid
// URL.
inline QString secureSignInUnavailable()
{
    return QStringLiteral("Velbrook could not open secure sign-in.");
}
// ShareViewModel::setFailure passes this to describe as the fallback for an error that carries no
// text of its own.
inline QString deliveryNotPrepared()
{
    return QStringLiteral("Velbrook could not prepare this delivery.");
}

// --- The share window ----------------------------------------------------------------------

inline QString windowTitle()
{
    return QStringLiteral("Send to Velbrook");
}
inline QString preparingFinderSelection()
{
    return QStringLiteral("Preparing Finder selection");
}
// "1 file · 12 bytes", "3 files · 4.2 MB".
inline QString fileSummary(qsizetype count, const QString &bytes)
{
    // Only a count of exactly 1 drops the "s": 0 gives "0 files · …" and 2 gives "2 files · …".
    // The byte text arrives already formatted and is appended unchanged.
    return QString::number(count) + QStringLiteral(" file") + (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" · ") + bytes;
}
inline QString close()
{
    return QStringLiteral("Close");
}
inline QString cancel()
{
    return QStringLiteral("Cancel");
}
inline QString back()
{
    return QStringLiteral("Back");
}
inline QString sendToSession()
{
    return QStringLiteral("Send to Session");
}
inline QString changeEngineer()
{
    return QStringLiteral("Change Engineer");
}
inline QString privacyNote()
{
    return QStringLiteral("Files stay private and session-scoped.");
}

inline QString readingSelection()
{
    return QStringLiteral("Reading Finder selection");
}
inline QString readingSelectionDetail()
{
    return QStringLiteral("Validating file types and preparing a private local copy.");
}
inline QString loadingSessions()
{
    return QStringLiteral("Loading sessions");
}
inline QString loadingSessionsDetail()
{
    return QStringLiteral("Checking the selected Engineer’s current session access.");
}
inline QString queuingDelivery()
{
    return QStringLiteral("Queuing delivery");
}
inline QString queuingDeliveryDetail()
{
    return QStringLiteral("Moving the files into Velbrook’s protected upload queue.");
}

inline QString setUpTitle()
{
    return QStringLiteral("Set up Velbrook for Mac");
}
inline QString setUpDetail()
{
    return QStringLiteral(
        "Open the app and add an Engineer account first. Then return to Finder and share these files again.");
}
inline QString openVelbrook()
{
    return QStringLiteral("Open Velbrook");
}

inline QString whoIsDelivering()
{
    return QStringLiteral("Who is delivering these files?");
}
inline QString whoIsDeliveringDetail()
{
    return QStringLiteral("Session access stays tied to the Engineer who did the work.");
}
inline QString signIn()
{
    return QStringLiteral("Sign in");
}

inline QString unlockTitle()
{
    return QStringLiteral("Unlock Engineer sessions");
}
inline QString unlockDetail()
{
    return QStringLiteral("Use the Engineer’s own Velbrook sign-in. Their credentials stay private.");
}
inline QString orUsePassword()
{
    return QStringLiteral("OR USE PASSWORD");
}
// The "6" here matches codeCharacters in ShareViewModel.cpp, which counts characters as people see
// them before an unlock is allowed.
inline QString codePlaceholder()
{
    return QStringLiteral("6-digit verification code");
}
inline QString passwordPlaceholder()
{
    return QStringLiteral("Password");
}
inline QString chooseAnotherEngineer()
{
    return QStringLiteral("Choose Another Engineer");
}
inline QString verify()
{
    return QStringLiteral("Verify");
}
inline QString unlockSessions()
{
    return QStringLiteral("Unlock Sessions");
}
inline QString webSignInNote()
{
    // The five-minute window is only stated here. Nothing in this file or in ShareViewModel
    // enforces it.
    return QStringLiteral(
        "Google or Apple sign-in opens the main app. When it succeeds, share these files again within five "
        "minutes.");
}
inline QString continueWith(const QString &provider)
{
    // The provider text sits between fixed words. With google() this gives "Continue with Google
    // in Velbrook".
    return QStringLiteral("Continue with ") + provider + QStringLiteral(" in Velbrook");
}
inline QString google()
{
    return QStringLiteral("Google");
}
inline QString apple()
{
    return QStringLiteral("Apple");
}

inline QString chooseSessionTitle()
{
    return QStringLiteral("Choose the artist session");
}
inline QString chooseSessionDetail()
{
    return QStringLiteral("Only sessions this Engineer can deliver to are listed.");
}
inline QString searchPlaceholder()
{
    return QStringLiteral("Search artist, Studio, service, or date");
}
inline QString noEligibleSessions()
{
    return QStringLiteral("No eligible sessions");
}
inline QString noEligibleSessionsDetail()
{
    // The two literals are joined by the compiler into one sentence. The space at the end of the
    // first part keeps "are" and "intentionally" apart.
    return QStringLiteral("Pending requests, canceled sessions, and sessions assigned to someone else are "
                          "intentionally hidden.");
}
inline QString noMatchingSessions()
{
    return QStringLiteral("No matching sessions");
}
// This is shown when a search matches nothing, as opposed to noEligibleSessions, which is shown
// when the list itself is empty.
inline QString noMatchingSessionsDetail()
{
    return QStringLiteral("Try a different artist, Studio, service, or date.");
}

inline QString confirmTitle()
{
    return QStringLiteral("Confirm destination");
}
inline QString confirmDetail()
{
    return QStringLiteral("This receipt is the final check before the files enter the upload queue.");
}
inline QString heldForPaymentNotice()
{
    // Worded for sessions whose heldForPayment flag is set; ShareViewModel copies that flag into
    // the queued job.
    return QStringLiteral("Files will attach now but remain private until final payment succeeds.");
}
inline QString filesHeading()
{
    return QStringLiteral("FILES");
}

inline QString savedToQueue()
{
    return QStringLiteral("Files saved to the queue");
}
inline QString openToContinue()
{
    return QStringLiteral("Open Velbrook to continue the delivery.");
}

inline QString couldNotPrepare()
{
    return QStringLiteral("Delivery could not be prepared");
}
inline QString tryAgain()
{
    return QStringLiteral("Try Again");
}

} // namespace velbrook::ShareStrings
