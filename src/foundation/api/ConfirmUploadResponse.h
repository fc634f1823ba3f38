#pragma once

#include "foundation/api/ConfirmedSessionFile.h"

#include <QJsonObject>

#include <optional>

namespace velbrook {

// The service's answer to the confirmation; `uploaded` false is a failed delivery.
struct ConfirmUploadResponse {
    bool uploaded = false;
    std::optional<bool> replayed;
    bool heldForPayment = false;
    ConfirmedSessionFile file;

    QJsonObject toJson() const;
    static ConfirmUploadResponse fromJson(const QJsonObject &object);
};

} // namespace velbrook
