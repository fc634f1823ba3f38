/*
 * Turns an upload job and the selected account into the plain values that a delivery row shows.
 * make() picks the symbol, colour and title from the job's status, refining the uploading title by
 * the first file not yet delivered. It fills the progress line, bar, percentage and byte count
 * only for queued or uploading jobs, then decides the hold, failure and session-files parts. The
 * static helpers clamp progress fractions and turn them into whole percents, so out-of-range
 * values do not reach the widgets.
 */
#include "app/views/deliveries/DeliveryRowPresentation.h"

#include "app/views/ViewStrings.h"
#include "foundation/base/ByteCountFormatter.h"

#include <algorithm>
#include <cmath>

namespace velbrook {

// The first file in list order that is not delivered is the current one; when every file is
// delivered, or the list is empty, there is none.
std::optional<QueuedFile> DeliveryRowPresentation::currentFile(const UploadJob &job)
{
    for (const QueuedFile &file : job.files) {
        if (file.status != QueuedFileStatus::delivered) {
            return file;
        }
    }
    return std::nullopt;
}

double DeliveryRowPresentation::clampedFraction(double progress)
{
    // NaN would pass through std::clamp unchanged, so it is mapped to 0 first.
    if (std::isnan(progress)) {
        return 0;
    }
    return std::clamp(progress, 0.0, 1.0);
}

int DeliveryRowPresentation::wholePercent(double progress)
{
    // The small epsilon stops rounding error from losing a percent: 0.29 * 100 gives
    // 28.999999999999996, which floors to 28 without it and to 29 with it.
    const double percent = std::floor(clampedFraction(progress) * 100 + 1e-9);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

namespace {

QString progressLineFor(const std::optional<QueuedFile> &file)
{
    if (!file) {
        return ViewStrings::finishingDelivery();
    }
    switch (file->status) {
    case QueuedFileStatus::queued:
        return ViewStrings::waitingToSend(file->originalName);
    case QueuedFileStatus::preparing:
        return ViewStrings::preparingFile(file->originalName);
    case QueuedFileStatus::uploading:
        // At progress 1 or more, the line switches to the finishing text and no longer names the
        // file.
        return file->progress >= 1 ? ViewStrings::finishingUpload()
                                   : ViewStrings::uploadingFile(file->originalName);
    case QueuedFileStatus::confirming:
        return ViewStrings::attachingFile(file->originalName);
    case QueuedFileStatus::failed:
        return ViewStrings::uploadPaused();
    // currentFile never returns a delivered file; the return after the switch also catches values
    // outside the listed cases.
    case QueuedFileStatus::delivered:
        break;
    }
    return ViewStrings::finishingDelivery();
}

bool hasStatus(const std::optional<QueuedFile> &file, QueuedFileStatus status)
{
    return file && file->status == status;
}

} // namespace

DeliveryRowPresentation DeliveryRowPresentation::make(const UploadJob &job,
                                                      const std::optional<StoredAccount> &selectedAccount,
                                                      bool selectedAccountLocked)
{
    const std::optional<QueuedFile> current = currentFile(job);
    DeliveryRowPresentation shown;
    switch (job.status) {
    case UploadJobStatus::queued:
        shown.statusSymbol = QStringLiteral("clock");
        shown.statusColor = PaletteColor::secondaryText;
        shown.statusTitle = ViewStrings::queued();
        break;
    case UploadJobStatus::uploading:
        shown.statusSymbol = QStringLiteral("arrow.up");
        shown.statusColor = PaletteColor::accent;
        // Preparing and confirming get their own titles; any other current file, or none, reads as
        // uploading.
        shown.statusTitle = hasStatus(current, QueuedFileStatus::preparing)    ? ViewStrings::preparing()
                            : hasStatus(current, QueuedFileStatus::confirming) ? ViewStrings::finalizing()
                                                                               : ViewStrings::uploading();
        break;
    case UploadJobStatus::delivered:
        shown.statusSymbol = QStringLiteral("checkmark");
        shown.statusColor = PaletteColor::success;
        shown.statusTitle = ViewStrings::delivered();
        break;
    case UploadJobStatus::failed:
        shown.statusSymbol = QStringLiteral("exclamationmark");
        shown.statusColor = PaletteColor::danger;
        shown.statusTitle = ViewStrings::needsAttention();
        break;
    }

    shown.artistName = job.artistName;
    shown.sessionLabel = job.sessionLabel;
    shown.caption = ViewStrings::fileCount(job.files.size(), job.studioName);

    shown.showsProgress = job.status == UploadJobStatus::queued || job.status == UploadJobStatus::uploading;
    if (shown.showsProgress) {
        shown.progressLine = progressLineFor(current);
        // Preparing and confirming mark the progress as indeterminate, which makes the row show
        // its spinner in place of the bar.
        shown.indeterminate = hasStatus(current, QueuedFileStatus::preparing) ||
                              hasStatus(current, QueuedFileStatus::confirming);
        // The bar follows the whole job's progress, while the percentage and byte count follow
        // only the current file.
        shown.barValue = clampedFraction(job.overallProgress());
        if (hasStatus(current, QueuedFileStatus::uploading)) {
            shown.percentage = QString::number(wholePercent(current->progress)) + u'%';
            // For example, a 10,000,000-byte file at progress 0.25 gives 2,500,000 bytes sent; the
            // cast drops any fraction of a byte.
            const auto sent =
                static_cast<qint64>(static_cast<double>(current->size) * clampedFraction(current->progress));
            shown.bytesLine = ViewStrings::bytesSent(ByteCountFormatter::fileString(sent),
                                                     ByteCountFormatter::fileString(current->size));
        }
    }

    shown.showsHold = job.heldForPayment;
    shown.failure = job.errorMessage;
    // Session files show only for a job of the selected account, when that account has at least
    // one engineer and is not locked.
    shown.showsSessionFiles = selectedAccount && selectedAccount->id == job.accountID &&
                              !selectedAccount->engineers.isEmpty() && !selectedAccountLocked;
    return shown;
}

} // namespace velbrook
