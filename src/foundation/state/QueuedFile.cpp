#include "foundation/state/QueuedFile.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/RecordMemo.h"

#include <cmath>
#include <type_traits>

namespace velbrook {

namespace {
constexpr QueuedFileStatus allStatuses[] = {QueuedFileStatus::queued,    QueuedFileStatus::preparing,
                                            QueuedFileStatus::uploading, QueuedFileStatus::confirming,
                                            QueuedFileStatus::delivered, QueuedFileStatus::failed};
}

QString rawValue(QueuedFileStatus status)
{
    switch (status) {
    case QueuedFileStatus::queued:
        return QStringLiteral("queued");
    case QueuedFileStatus::preparing:
        return QStringLiteral("preparing");
    case QueuedFileStatus::uploading:
        return QStringLiteral("uploading");
    case QueuedFileStatus::confirming:
        return QStringLiteral("confirming");
    case QueuedFileStatus::delivered:
        return QStringLiteral("delivered");
    case QueuedFileStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<QueuedFileStatus> queuedFileStatusFromRaw(const QString &raw)
{
    for (auto status : allStatuses) {
        if (raw == rawValue(status)) {
            return status;
        }
    }
    return std::nullopt;
}

namespace {

// What each field's type allows but no file can be. `refusal` is the reader's fields or
// the writer: a file is refused alike by both.
template <typename Refusal>
void requireConsistent(const QueuedFile &file, const Refusal &refusal)
{
    if (file.size < 0) {
        refusal.fail("size", "negative");
    }
    if (!std::isfinite(file.progress) || file.progress < 0 || file.progress > 1) {
        refusal.fail("progress", "outside 0 to 1");
    }
    // The uploader never goes past the staged file's size, so more can only be damage.
    if (file.preparedUpload && file.preparedUpload->uploadedBytes > file.size) {
        refusal.fail("preparedUpload", "more bytes uploaded than the file holds");
    }
}

} // namespace

void QueuedFile::writeJson(JSONTextWriter &writer) const
{
    writer.beginObject("QueuedFile");
    writer.string("errorMessage", errorMessage);
    writer.uuid("id", id);
    writer.string("originalName", originalName);
    writer.record("preparedUpload", preparedUpload);
    writer.number("progress", progress);
    writer.integer("size", size);
    writer.string("stagedRelativePath", stagedRelativePath);
    writer.enumeration("status", rawValue(status));
    // After the fields, so that a number no JSON can carry is refused as such.
    requireConsistent(*this, writer);
    writer.endObject();
}

namespace {

template <typename Object>
QueuedFile decodeFile(const Object &object)
{
    const BasicJSONFields<Object> fields(object, QStringLiteral("QueuedFile"));
    QueuedFile file{fields.uuid(QStringLiteral("id")),
                    fields.string(QStringLiteral("originalName")),
                    fields.string(QStringLiteral("stagedRelativePath")),
                    fields.integer(QStringLiteral("size")),
                    fields.template enumeration<QueuedFileStatus>(QStringLiteral("status"), queuedFileStatusFromRaw),
                    fields.number(QStringLiteral("progress")),
                    fields.template optionalRecord<PreparedUpload>(QStringLiteral("preparedUpload")),
                    fields.optionalString(QStringLiteral("errorMessage"))};
    requireConsistent(file, fields);
    return file;
}

} // namespace

template <typename Object>
QueuedFile QueuedFile::fromJson(const Object &object)
{
    // A job's files are read again at every change, all but one or two unchanged: the
    // job's text changed with the one, so it is read anew from its files.
    if constexpr (std::is_same_v<Object, JSONTape::Object>) {
        return RecordMemo<QueuedFile>::forThisThread().read(object, [&] { return decodeFile(object); });
    } else {
        return decodeFile(object);
    }
}

template QueuedFile QueuedFile::fromJson(const QJsonObject &);
template QueuedFile QueuedFile::fromJson(const JSONTape::Object &);

} // namespace velbrook
