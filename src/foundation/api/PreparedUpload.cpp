/*
 * Stores the prepared storage upload, with its resume position, in a state file and reads it back.
 * Writing goes through JSONTextWriter and reading through BasicJSONFields, from a QJsonObject or a
 * JSONTape::Object; both pass the upload through requireConsistent, so a negative size or byte
 * count is refused in either direction. Equality compares the URLs through sameURL, which tries
 * shared data first.
 */
#include "foundation/api/PreparedUpload.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

namespace {

// `refusal` is the reader's fields or the writer: an upload is refused alike by both.
template <typename Refusal>
void requireConsistent(const PreparedUpload &upload, const Refusal &refusal)
{
    // Only the sign is checked: fileSize 0 passes, -1 is refused, and an uploadedBytes above
    // fileSize is not compared here.
    if (upload.fileSize < 0) {
        refusal.fail("fileSize", "negative");
    }
    if (upload.uploadedBytes < 0) {
        refusal.fail("uploadedBytes", "negative");
    }
}

// Identical data pointers mean the very same parsed URL, so its parts need no comparison;
// otherwise QUrl's own == decides.
bool sameURL(const QUrl &a, const QUrl &b)
{
    // Only read, never changed through it: data_ptr() does not detach.
    return const_cast<QUrl &>(a).data_ptr() == const_cast<QUrl &>(b).data_ptr() || a == b;
}

bool sameURL(const std::optional<QUrl> &a, const std::optional<QUrl> &b)
{
    // Two present URLs compare by value; otherwise they are equal only when both are absent.
    return a && b ? sameURL(*a, *b) : a.has_value() == b.has_value();
}

} // namespace

bool PreparedUpload::operator==(const PreparedUpload &other) const
{
    return sameURL(signedUrl, other.signedUrl) && token == other.token && bucket == other.bucket &&
           path == other.path && fileName == other.fileName && fileSize == other.fileSize &&
           sameURL(tusUploadUrl, other.tusUploadUrl) && uploadedBytes == other.uploadedBytes;
}

void PreparedUpload::writeJson(JSONTextWriter &writer) const
{
    writer.beginObject("PreparedUpload");
    requireConsistent(*this, writer);
    // Keys go out in alphabetical order, from bucket to uploadedBytes, independent of the struct's
    // member order.
    writer.string("bucket", bucket);
    writer.string("fileName", fileName);
    writer.integer("fileSize", fileSize);
    writer.string("path", path);
    writer.url("signedUrl", signedUrl);
    writer.string("token", token);
    writer.url("tusUploadUrl", tusUploadUrl);
    writer.integer("uploadedBytes", uploadedBytes);
    writer.endObject();
}

template <typename Object>
PreparedUpload PreparedUpload::fromJson(const Object &object)
{
    const BasicJSONFields<Object> fields(object, QStringLiteral("PreparedUpload"));
    // Braces follow member declaration order, signedUrl through uploadedBytes; consistency is
    // checked only after every field has been read.
    PreparedUpload upload{fields.url(QStringLiteral("signedUrl")),
                          fields.string(QStringLiteral("token")),
                          fields.string(QStringLiteral("bucket")),
                          fields.string(QStringLiteral("path")),
                          fields.string(QStringLiteral("fileName")),
                          fields.integer(QStringLiteral("fileSize")),
                          fields.optionalUrl(QStringLiteral("tusUploadUrl")),
                          fields.integer(QStringLiteral("uploadedBytes"))};
    requireConsistent(upload, fields);
    return upload;
}

// The template body lives in this file, so these two instantiations are the only Object types
// callers can read from.
template PreparedUpload PreparedUpload::fromJson(const QJsonObject &);
template PreparedUpload PreparedUpload::fromJson(const JSONTape::Object &);

} // namespace velbrook
