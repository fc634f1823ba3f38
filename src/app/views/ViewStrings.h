#pragma once

#include <QString>

// Every text the app's screens show, word for word.
namespace velbrook::ViewStrings {

// --- Session rows and the Finder badge ---------------------------------------------------

inline QString paymentHoldTooltip()
{
    return QStringLiteral("New files will remain private until final payment succeeds");
}
inline QString finderReady()
{
    return QStringLiteral("FINDER READY");
}
inline QString signInRequired()
{
    return QStringLiteral("SIGN IN REQUIRED");
}
// Between the parts of one line ("Mixing · North Room").
inline QString separator()
{
    return QStringLiteral(" · ");
}

// --- Deliveries ---------------------------------------------------------------------------

inline QString deliveriesTitle()
{
    return QStringLiteral("Deliveries");
}
inline QString uploadQueue()
{
    return QStringLiteral("Upload queue");
}
inline QString uploadQueueDetail()
{
    return QStringLiteral("Transfers continue while this window is closed. Interrupted uploads resume from "
                          "their last confirmed chunk.");
}
inline QString queueClear()
{
    return QStringLiteral("The queue is clear");
}
inline QString queueClearDetail()
{
    return QStringLiteral(
        "Share a supported file from Finder and choose an eligible session to start a delivery.");
}

inline QString queued()
{
    return QStringLiteral("QUEUED");
}
inline QString preparing()
{
    return QStringLiteral("PREPARING");
}
inline QString finalizing()
{
    return QStringLiteral("FINALIZING");
}
inline QString uploading()
{
    return QStringLiteral("UPLOADING");
}
inline QString delivered()
{
    return QStringLiteral("DELIVERED");
}
inline QString needsAttention()
{
    return QStringLiteral("NEEDS ATTENTION");
}

inline QString finishingDelivery()
{
    return QStringLiteral("Finishing delivery…");
}
inline QString waitingToSend(const QString &name)
{
    return QStringLiteral("Waiting to send ") + name;
}
inline QString preparingFile(const QString &name)
{
    return QStringLiteral("Preparing ") + name + QStringLiteral("…");
}
inline QString uploadingFile(const QString &name)
{
    return QStringLiteral("Uploading ") + name;
}
inline QString finishingUpload()
{
    return QStringLiteral("Finishing upload…");
}
inline QString attachingFile(const QString &name)
{
    return QStringLiteral("Attaching ") + name + QStringLiteral(" to the session…");
}
inline QString uploadPaused()
{
    return QStringLiteral("Upload paused");
}
inline QString bytesSent(const QString &sent, const QString &size)
{
    return sent + QStringLiteral(" of ") + size + QStringLiteral(" sent");
}
// "1 file · North Room", "0 files · North Room".
inline QString fileCount(qsizetype count, const QString &studioName)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
           separator() + studioName;
}
inline QString heldForPayment()
{
    return QStringLiteral("Attached privately; artist access waits for final payment");
}
inline QString retry()
{
    return QStringLiteral("Retry");
}
inline QString remove()
{
    return QStringLiteral("Remove");
}
inline QString viewSessionFiles()
{
    return QStringLiteral("View session files");
}

// --- Audio preview ------------------------------------------------------------------------

inline QString play()
{
    return QStringLiteral("Play");
}
inline QString pause()
{
    return QStringLiteral("Pause");
}
inline QString cancel()
{
    return QStringLiteral("Cancel");
}
// The tooltip and accessible name of a preview button: "Pause Intro".
inline QString previewAction(const QString &word, const QString &name)
{
    return word + QStringLiteral(" ") + name;
}
inline QString playbackPosition(const QString &name)
{
    return QStringLiteral("Playback position for ") + name;
}
inline QString loadingAudio()
{
    return QStringLiteral("Loading audio…");
}

// --- Engineer home --------------------------------------------------------------------------

inline QString homeTitle()
{
    return QStringLiteral("Velbrook");
}
inline QString homeHeadline()
{
    return QStringLiteral("From Finder to your Velbrook Library.");
}
inline QString homeExplanation()
{
    return QStringLiteral("Select any supported file in Finder, choose Share, then Velbrook. You’ll confirm "
                          "the Engineer and exact artist session before anything moves.");
}
inline QString connectEngineer()
{
    return QStringLiteral("Connect an Engineer");
}
inline QString connectEngineerDetail()
{
    return QStringLiteral("Use Google, Apple, or the same email and password as Velbrook. Passwords are "
                          "verified securely and never stored.");
}
inline QString addEngineerAccount()
{
    return QStringLiteral("Add Engineer Account");
}
inline QString sessionsLocked()
{
    return QStringLiteral("Engineer sessions are locked");
}
inline QString sessionsLockedDetail(const QString &displayName)
{
    return QStringLiteral("This is a shared Studio Mac. ") + displayName +
           QStringLiteral(
               " must sign in again with Google, Apple, or their password before sessions are shown.");
}
inline QString unlockAccount(const QString &displayName)
{
    return QStringLiteral("Unlock ") + displayName;
}
inline QString signInToReconnect()
{
    return QStringLiteral("Sign in to reconnect");
}
inline QString signInToReconnectDetail()
{
    return QStringLiteral(
        "Your saved session has expired. Sign in again to load your sessions. Your accounts "
        "and deliveries are still saved on this Mac.");
}
inline QString signInAgain()
{
    return QStringLiteral("Sign in again");
}
inline QString availableSessions()
{
    return QStringLiteral("Available sessions");
}
inline QString availableSessionsDetail()
{
    return QStringLiteral("Open an assigned session to access the artist’s prep and your delivered files.");
}
inline QString refresh()
{
    return QStringLiteral("Refresh");
}
inline QString loadingSessions()
{
    return QStringLiteral("Loading sessions…");
}
inline QString noSessions()
{
    return QStringLiteral("No sessions are ready for files");
}
inline QString noSessionsDetail()
{
    return QStringLiteral("Pending requests and canceled sessions stay out of the Finder destination list. "
                          "Eligible sessions will appear automatically.");
}
inline QString openSessionTooltip()
{
    return QStringLiteral("View session prep and delivered files");
}
inline QString openSessionHint()
{
    return QStringLiteral("Opens session prep and delivered files");
}
inline QString recentDeliveries()
{
    return QStringLiteral("Recent deliveries");
}
inline QString recentDeliveriesDetail()
{
    return QStringLiteral("A local receipt remains here after files are attached to the session.");
}
inline QString noDeliveries()
{
    return QStringLiteral("No deliveries yet");
}
inline QString noDeliveriesDetail()
{
    return QStringLiteral("Your first Finder delivery will appear here with its destination and status.");
}

// --- Studio Mac -----------------------------------------------------------------------------

inline QString studioTitle()
{
    return QStringLiteral("Studio Mac");
}
inline QString setUpStudio()
{
    return QStringLiteral("Set up a shared Studio Mac");
}
inline QString setUpStudioDetail()
{
    return QStringLiteral("A Studio owner enrolls this Mac once. Engineers then choose their own account and "
                          "reauthenticate with Google, Apple, or a password before seeing sessions.");
}
inline QString studiosOwnedBy(const QString &displayName)
{
    return QStringLiteral("Studios owned by ") + displayName;
}
inline QString enrollStudioDetail()
{
    return QStringLiteral("Enroll this Mac and load its active Engineer roster");
}
inline QString useThisStudio()
{
    return QStringLiteral("Use This Studio");
}
inline QString ownerRequired()
{
    return QStringLiteral("Studio owner required");
}
inline QString ownerRequiredDetail()
{
    return QStringLiteral("Sign in once with the account that owns the Studio. This does not grant access to "
                          "any Engineer’s sessions.");
}
inline QString signInAsOwner()
{
    return QStringLiteral("Sign In as Studio Owner");
}
inline QString sharedMacActive()
{
    return QStringLiteral("SHARED MAC ACTIVE");
}
inline QString sharedMacDetail()
{
    return QStringLiteral(
        "Every Engineer unlocks their own account before Velbrook reveals their destinations.");
}
inline QString refreshRoster()
{
    return QStringLiteral("Refresh Roster");
}
inline QString engineerRoster()
{
    return QStringLiteral("Engineer roster");
}
inline QString noActiveEngineers()
{
    return QStringLiteral("No active Engineers");
}
inline QString noActiveEngineersDetail()
{
    return QStringLiteral("Add Engineers to this Studio in Velbrook, then refresh the roster.");
}
inline QString ready()
{
    return QStringLiteral("Ready");
}
inline QString addAccount()
{
    return QStringLiteral("Add Account");
}
inline QString removeEnrollment()
{
    return QStringLiteral("Remove Studio enrollment");
}
inline QString removeEnrollmentDetail()
{
    return QStringLiteral(
        "Engineer accounts remain protected. The enrolled owner must authenticate to remove "
        "this setup.");
}
inline QString confirmRemovalTitle()
{
    return QStringLiteral("Remove the shared Studio setup?");
}
inline QString confirmRemovalMessage()
{
    return QStringLiteral(
        "The enrolled owner must authenticate. Engineer accounts stay protected and will be "
        "locked after removal.");
}
inline QString removeStudioEnrollment()
{
    return QStringLiteral("Remove Studio Enrollment");
}

} // namespace velbrook::ViewStrings
