/*
 * Encodes and decodes the account answer, nesting the user as an object and the engineers and
 * owned studios as arrays of their own records, beside two permission flags.
 */
#include "foundation/api/CompanionAccountResponse.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject CompanionAccountResponse::toJson() const
{
    return {{QStringLiteral("user"), user.toJson()},
            {QStringLiteral("engineers"), JSONValue::array(engineers)},
            {QStringLiteral("ownedStudios"), JSONValue::array(ownedStudios)},
            {QStringLiteral("canUploadSessionFiles"), canUploadSessionFiles},
            {QStringLiteral("canEnrollSharedStudioMac"), canEnrollSharedStudioMac}};
}

CompanionAccountResponse CompanionAccountResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("CompanionAccountResponse"));
    // The braced list fills the struct in member order, so reordering the members in the header
    // means reordering these reads to match.
    return {fields.record<CompanionUser>(QStringLiteral("user")),
            fields.list<EngineerIdentity>(QStringLiteral("engineers")),
            fields.list<OwnedStudio>(QStringLiteral("ownedStudios")),
            fields.boolean(QStringLiteral("canUploadSessionFiles")),
            fields.boolean(QStringLiteral("canEnrollSharedStudioMac"))};
}

} // namespace velbrook
