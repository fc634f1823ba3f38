/*
 * Writes and reads this computer's Studio enrolment in the state file. The owned studio and each
 * roster entry go through their own writeJson and fromJson, and enrolledAt goes through the
 * timestamp coding.
 */
#include "foundation/state/EnrolledStudio.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

void EnrolledStudio::writeJson(JSONTextWriter &writer) const
{
    writer.beginObject("EnrolledStudio");
    writer.timestamp("enrolledAt", enrolledAt);
    writer.string("ownerAccountID", ownerAccountID);
    writer.list("roster", roster);
    writer.record("studio", studio);
    writer.endObject();
}

template <typename Object>
EnrolledStudio EnrolledStudio::fromJson(const Object &object)
{
    const BasicJSONFields<Object> fields(object, QStringLiteral("EnrolledStudio"));
    // The brace order is the member order (studio, ownerAccountID, roster, enrolledAt), which
    // differs from the alphabetical key order written above.
    return {fields.template record<OwnedStudio>(QStringLiteral("studio")),
            fields.string(QStringLiteral("ownerAccountID")),
            fields.template list<EngineerIdentity>(QStringLiteral("roster")),
            fields.timestamp(QStringLiteral("enrolledAt"))};
}

template EnrolledStudio EnrolledStudio::fromJson(const QJsonObject &);
template EnrolledStudio EnrolledStudio::fromJson(const JSONTape::Object &);

} // namespace velbrook
