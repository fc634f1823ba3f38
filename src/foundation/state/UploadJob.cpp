/*
 * Names each upload job status for the state file, averages a job's file progress, and writes and
 * reads a job in the state file's form. writeJson and decodeJob both pass the job to
 * requireUniqueFiles, so a job the reader would refuse for duplicate file ids is not written
 * either. fromJson sends JSONTape objects through RecordMemo<UploadJob>::forThisThread() and
 * decodes QJsonObject ones directly. The explicit instantiations at the end are the only forms
 * compiled, since the template is defined here.
 */
#include "foundation/state/UploadJob.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/RecordMemo.h"

#include <type_traits>

namespace velbrook {

QString rawValue(UploadJobStatus status)
{
    switch (status) {
    case UploadJobStatus::queued:
        return QStringLiteral("queued");
    case UploadJobStatus::uploading:
        return QStringLiteral("uploading");
    case UploadJobStatus::delivered:
        return QStringLiteral("delivered");
    case UploadJobStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the four enumerators; the empty string it gives matches no
    // status in uploadJobStatusFromRaw.
    return {};
}

std::optional<UploadJobStatus> uploadJobStatusFromRaw(const QString &raw)
{
    // Compares against rawValue of each status, so the names are spelt in one place only; an
    // unknown or differently cased name gives nullopt.
    for (auto status : {UploadJobStatus::queued, UploadJobStatus::uploading, UploadJobStatus::delivered,
                        UploadJobStatus::failed}) {
        if (raw == rawValue(status)) {
            return status;
        }
    }
    return std::nullopt;
}

double UploadJob::overallProgress() const
{
    if (files.isEmpty()) {
        return 0;
    }
    double sum = 0;
    for (const QueuedFile &file : files) {
        sum += file.progress;
    }
    // Each file counts alike whatever its size: files at 0.5 and 1.0 give 0.75.
    return sum / static_cast<double>(files.size());
}

namespace {

// A file is found by its id alone: a second one would take the first one's updates.
// `refusal` is the reader's fields or the writer: a job is refused alike by both.
template <typename Refusal>
void requireUniqueFiles(const UploadJob &job, const Refusal &refusal)
{
    if (!JSONValue::haveUniqueIDs(job.files)) {
        refusal.fail("files", "two files with one id");
    }
}

} // namespace

void UploadJob::writeJson(JSONTextWriter &writer) const
{
    writer.beginObject("UploadJob");
    // Checked right after the object begins, before any field is written.
    requireUniqueFiles(*this, writer);
    // Keys go out in alphabetical order, not in the struct's member order.
    writer.string("accountID", accountID);
    writer.string("artistName", artistName);
    writer.integer("bookingID", bookingID);
    writer.timestamp("createdAt", createdAt);
    writer.string("errorMessage", errorMessage);
    // A job's files are written again at each step of its delivery, one of them changed.
    writer.beginArray("files");
    for (const QueuedFile &file : files) {
        RecordMemo<QueuedFile>::forThisThread().write(writer, file);
    }
    writer.endArray();
    writer.boolean("heldForPayment", heldForPayment);
    writer.uuid("id", id);
    writer.string("sessionLabel", sessionLabel);
    writer.enumeration("status", rawValue(status));
    writer.string("studioName", studioName);
    writer.timestamp("updatedAt", updatedAt);
    writer.endObject();
}

namespace {

template <typename Object>
UploadJob decodeJob(const Object &object)
{
    const BasicJSONFields<Object> fields(object, QStringLiteral("UploadJob"));
    // The braces follow UploadJob's member order (id, accountID, bookingID, artistName…), not
    // writeJson's key order; a member added or moved in the struct must be matched here.
    UploadJob job{fields.uuid(QStringLiteral("id")),
                  fields.string(QStringLiteral("accountID")),
                  fields.integer(QStringLiteral("bookingID")),
                  fields.string(QStringLiteral("artistName")),
                  fields.string(QStringLiteral("studioName")),
                  fields.string(QStringLiteral("sessionLabel")),
                  fields.template list<QueuedFile>(QStringLiteral("files")),
                  fields.template enumeration<UploadJobStatus>(QStringLiteral("status"), uploadJobStatusFromRaw),
                  fields.boolean(QStringLiteral("heldForPayment")),
                  fields.optionalString(QStringLiteral("errorMessage")),
                  fields.timestamp(QStringLiteral("createdAt")),
                  fields.timestamp(QStringLiteral("updatedAt"))};
    requireUniqueFiles(job, fields);
    return job;
}

} // namespace

template <typename Object>
UploadJob UploadJob::fromJson(const Object &object)
{
    // The state file's jobs are read again at every change and mostly unchanged.
    if constexpr (std::is_same_v<Object, JSONTape::Object>) {
        return RecordMemo<UploadJob>::forThisThread().read(object, [&] { return decodeJob(object); });
    } else {
        return decodeJob(object);
    }
}

// Callers can link only against these two Object types.
template UploadJob UploadJob::fromJson(const QJsonObject &);
template UploadJob UploadJob::fromJson(const JSONTape::Object &);

} // namespace velbrook
