/*
 * Encodes and decodes the confirmation answer; uploaded, heldForPayment and the nested file are
 * always written, while replayed appears only when set.
 */
#include "foundation/api/ConfirmUploadResponse.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject ConfirmUploadResponse::toJson() const
{
    QJsonObject object{{QStringLiteral("uploaded"), uploaded},
                       {QStringLiteral("heldForPayment"), heldForPayment},
                       {QStringLiteral("file"), file.toJson()}};
    JSONValue::putOptional(object, QStringLiteral("replayed"), replayed);
    return object;
}

ConfirmUploadResponse ConfirmUploadResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("ConfirmUploadResponse"));
    // replayed is read second because it is the second member, even though toJson writes it after
    // the others.
    return {fields.boolean(QStringLiteral("uploaded")), fields.optionalBoolean(QStringLiteral("replayed")),
            fields.boolean(QStringLiteral("heldForPayment")),
            fields.record<ConfirmedSessionFile>(QStringLiteral("file"))};
}

} // namespace velbrook
