/*
 * Converts the session-files body to and from JSON, nesting the session record and the lists of
 * delivered files and prep items through each type's own conversion.
 */
#include "foundation/api/SessionFilesResponse.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject SessionFilesResponse::toJson() const
{
    QJsonObject object{{QStringLiteral("session"), session.toJson()},
                       {QStringLiteral("files"), JSONValue::array(files)},
                       {QStringLiteral("checkedAt"), checkedAt}};
    // prep is written only when present, so an absent list stays absent after a round trip while
    // an empty one is written as [].
    if (prep) {
        object.insert(QStringLiteral("prep"), JSONValue::array(*prep));
    }
    return object;
}

SessionFilesResponse SessionFilesResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("SessionFilesResponse"));
    // Braces follow member order session, files, checkedAt, prep; prep is read through
    // optionalList to match its optional member.
    return {fields.record<EligibleSession>(QStringLiteral("session")),
            fields.list<SessionFile>(QStringLiteral("files")), fields.string(QStringLiteral("checkedAt")),
            fields.optionalList<SessionPrepItem>(QStringLiteral("prep"))};
}

} // namespace velbrook
