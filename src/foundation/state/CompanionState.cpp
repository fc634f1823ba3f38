/*
 * Writes and reads the root object of the state file. Writing checks that job ids are unique
 * before the object is opened, emits keys in alphabetical order and hands each job to this
 * thread's UploadJob memo. Reading builds the state from either object kind and then refuses
 * duplicate job ids in the same way.
 */
#include "foundation/state/CompanionState.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/RecordMemo.h"

namespace velbrook {

const CompanionState &CompanionState::empty()
{
    // Built once on the first call and shared by reference: version is currentVersion, both lists
    // are empty and both optionals are unset.
    static const CompanionState state;
    return state;
}

namespace {

// Jobs are found by their id alone: a second one would never be delivered or removed.
// `refusal` is the reader's fields or the writer: a state is refused alike by both.
template <typename Refusal>
void requireUniqueJobs(const CompanionState &state, const Refusal &refusal)
{
    if (!JSONValue::haveUniqueIDs(state.jobs)) {
        refusal.fail("jobs", "two jobs with one id");
    }
}

} // namespace

void CompanionState::writeJson(JSONTextWriter &writer) const
{
    // Checked before beginObject, so a state with two jobs sharing an id is refused before any of
    // its fields are written.
    requireUniqueJobs(*this, writer);
    writer.beginObject("CompanionState");
    writer.list("accounts", accounts);
    writer.string("activeAccountID", activeAccountID);
    writer.record("enrolledStudio", enrolledStudio);
    writer.beginArray("jobs");
    for (const UploadJob &job : jobs) {
        RecordMemo<UploadJob>::forThisThread().write(writer, job);
    }
    writer.endArray();
    writer.integer("version", version);
    writer.endObject();
}

template <typename Object>
CompanionState CompanionState::fromJson(const Object &object)
{
    const BasicJSONFields<Object> fields(object, QStringLiteral("CompanionState"));
    // The brace order follows the member order (version, accounts, activeAccountID,
    // enrolledStudio, jobs), not the key order used by writeJson.
    CompanionState state{fields.integer(QStringLiteral("version")),
                         fields.template list<StoredAccount>(QStringLiteral("accounts")),
                         fields.optionalString(QStringLiteral("activeAccountID")),
                         fields.template optionalRecord<EnrolledStudio>(QStringLiteral("enrolledStudio")),
                         fields.template list<UploadJob>(QStringLiteral("jobs"))};
    requireUniqueJobs(state, fields);
    return state;
}

// Only these two object kinds can be read, because the template body lives in this file.
template CompanionState CompanionState::fromJson(const QJsonObject &);
template CompanionState CompanionState::fromJson(const JSONTape::Object &);

} // namespace velbrook
