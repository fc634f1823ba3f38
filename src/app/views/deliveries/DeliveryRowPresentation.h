#pragma once

#include "foundation/state/StoredAccount.h"
#include "foundation/state/UploadJob.h"
#include "ui_kit/Palette.h"

#include <QString>

#include <optional>

namespace velbrook {

// Everything a delivery row shows, worked out from the job as last published and the
// selected account; the row only puts it on screen. Equal presentations mean nothing to
// redraw.
struct DeliveryRowPresentation {
    QString statusSymbol;
    PaletteColor statusColor = PaletteColor::secondaryText;
    QString statusTitle;

    QString artistName;
    QString sessionLabel;
    // "2 files · North Room".
    QString caption;

    // The progress block, while the job is queued or uploading.
    bool showsProgress = false;
    QString progressLine;
    // The current file's share, while it is uploading ("99%").
    std::optional<QString> percentage;
    // While the current file is prepared or confirmed: no share can be told.
    bool indeterminate = false;
    // The bar's value, 0 to 1.
    double barValue = 0;
    // "48.1 MB of 48.2 MB sent", while the current file is uploading.
    std::optional<QString> bytesLine;

    bool showsHold = false;
    // Present whenever the job carries a message, an empty one included: Retry and Remove.
    std::optional<QString> failure;
    bool showsSessionFiles = false;

    bool operator==(const DeliveryRowPresentation &) const = default;

    // `selectedAccount` and whether it is locked now, by the model's clock.
    static DeliveryRowPresentation make(const UploadJob &job,
                                        const std::optional<StoredAccount> &selectedAccount,
                                        bool selectedAccountLocked);

    // The first file not yet delivered; a failed file counts.
    static std::optional<QueuedFile> currentFile(const UploadJob &job);

    // A progress fraction held to 0…1 (not a number counts as 0).
    static double clampedFraction(double progress);
    // Whole percent, truncated, so 99.9 % never shows as done. The tiny allowance keeps a
    // fraction such as 0.29, stored as 0.28999…, at 29.
    static int wholePercent(double progress);
};

} // namespace velbrook
