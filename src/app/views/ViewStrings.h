/*
 * Holds the texts of the session rows, the deliveries queue and the audio preview as inline
 * functions that each return a new QString. A few of them join a caller's name or formatted sizes
 * into a sentence, so a change of wording happens here once.
 */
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
    // The ready state of FinderReadyBadge; signInRequired is its other state.
    return QStringLiteral("FINDER READY");
}
inline QString signInRequired()
{
    return QStringLiteral("SIGN IN REQUIRED");
}
// Between the parts of one line ("Mixing · North Room").
inline QString separator()
{
    // The spaces on both sides belong to the separator: callers join the parts directly, as
    // fileCount does.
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
    // Status labels of a delivery, in upper case like the Finder badge texts.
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
    // The name is appended as given, with no quoting or trimming. An empty name leaves "Waiting to
    // send " with its trailing space.
    return QStringLiteral("Waiting to send ") + name;
}
inline QString preparingFile(const QString &name)
{
    // The ellipsis is the single character "…", not three dots.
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
    // Both sizes arrive already formatted; this only joins them, as in "1.2 GB of 4 GB sent".
    return sent + QStringLiteral(" of ") + size + QStringLiteral(" sent");
}
// "1 file · North Room", "0 files · North Room".
inline QString fileCount(qsizetype count, const QString &studioName)
{
    // Only a count of exactly 1 takes the singular. Count 2 with "North Room" gives "2 files ·
    // North Room".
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
    // Joins with one space, so previewAction(pause(), "Intro") gives "Pause Intro".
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

} // namespace velbrook::ViewStrings
