/*
 * Turns a CompanionState into a tree of Qt JSON objects, then into bytes. toJson builds the top
 * object from the version, accounts and jobs, and each record helper nests the records below it: a
 * job holds its queued files, and a file holds its prepared upload. Optional fields go in only
 * when they are set, through the putOptional overloads, so an absent value leaves no key rather
 * than a null. Timestamps, UUIDs and URLs are turned into text by local helpers. encode then hands
 * the finished tree to the encoder that makeJSONEncoder returns.
 */
#include "TreeStateEncoder.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook::test {

namespace {

// The value forms as they were written before, independent of JSONValue's.
QString timestamp(const QDateTime &time)
{
    // Converts to UTC first so the trailing Z is true, and writes whole seconds only, so
    // milliseconds are lost. Zero padding keeps every field at a fixed width: 2026-01-01 00:00 UTC
    // gives "2026-01-01T00:00:00Z".
    const QDateTime utc = time.toUTC();
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(utc.date().year(), 4, 10, QLatin1Char('0'))
        .arg(utc.date().month(), 2, 10, QLatin1Char('0'))
        .arg(utc.date().day(), 2, 10, QLatin1Char('0'))
        .arg(utc.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(utc.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(utc.time().second(), 2, 10, QLatin1Char('0'));
}

QString uuidText(const QUuid &uuid)
{
    // Drops the braces and upper-cases the hex digits, so two equal ids always give the same text.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString urlText(const QUrl &url)
{
    // FullyEncoded percent-encodes whatever falls outside URL syntax, so the stored text is plain
    // ASCII.
    return url.toString(QUrl::FullyEncoded);
}

// An empty optional adds no key at all, while a set one adds its key even when it holds an empty
// string.
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value) {
        object.insert(key, *value);
    }
}

void putOptional(QJsonObject &object, const QString &key, const std::optional<QDateTime> &value)
{
    if (value) {
        object.insert(key, timestamp(*value));
    }
}

void putOptional(QJsonObject &object, const QString &key, const std::optional<QUrl> &value)
{
    if (value) {
        object.insert(key, urlText(*value));
    }
}

// A set false is still written, so false and an unset value stay distinct in the output.
void putOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value)
{
    if (value) {
        object.insert(key, *value);
    }
}

// Keeps the records' order. An empty list gives an empty array, which is still written under its
// key.
template <typename Record, typename Encode>
QJsonArray arrayOf(const QList<Record> &records, Encode encode)
{
    QJsonArray result;
    for (const Record &record : records) {
        result.append(encode(record));
    }
    return result;
}

QJsonObject preparedUpload(const PreparedUpload &upload)
{
    // QJsonObject keeps its keys sorted, so the order of this list does not decide the order of
    // the output.
    QJsonObject object{{QStringLiteral("signedUrl"), urlText(upload.signedUrl)},
                       {QStringLiteral("token"), upload.token},
                       {QStringLiteral("bucket"), upload.bucket},
                       {QStringLiteral("path"), upload.path},
                       {QStringLiteral("fileName"), upload.fileName},
                       {QStringLiteral("fileSize"), upload.fileSize},
                       {QStringLiteral("uploadedBytes"), upload.uploadedBytes}};
    putOptional(object, QStringLiteral("tusUploadUrl"), upload.tusUploadUrl);
    return object;
}

QJsonObject queuedFile(const QueuedFile &file)
{
    QJsonObject object{{QStringLiteral("id"), uuidText(file.id)},
                       {QStringLiteral("originalName"), file.originalName},
                       {QStringLiteral("stagedRelativePath"), file.stagedRelativePath},
                       {QStringLiteral("size"), file.size},
                       {QStringLiteral("status"), rawValue(file.status)},
                       {QStringLiteral("progress"), file.progress}};
    // The nested upload appears only when the file has one; otherwise the key is absent.
    if (file.preparedUpload) {
        object.insert(QStringLiteral("preparedUpload"), preparedUpload(*file.preparedUpload));
    }
    putOptional(object, QStringLiteral("errorMessage"), file.errorMessage);
    return object;
}

QJsonObject uploadJob(const UploadJob &job)
{
    QJsonObject object{{QStringLiteral("id"), uuidText(job.id)},
                       {QStringLiteral("accountID"), job.accountID},
                       {QStringLiteral("bookingID"), job.bookingID},
                       {QStringLiteral("artistName"), job.artistName},
                       {QStringLiteral("studioName"), job.studioName},
                       {QStringLiteral("sessionLabel"), job.sessionLabel},
                       {QStringLiteral("files"), arrayOf(job.files, queuedFile)},
                       {QStringLiteral("status"), rawValue(job.status)},
                       {QStringLiteral("heldForPayment"), job.heldForPayment},
                       {QStringLiteral("createdAt"), timestamp(job.createdAt)},
                       {QStringLiteral("updatedAt"), timestamp(job.updatedAt)}};
    putOptional(object, QStringLiteral("errorMessage"), job.errorMessage);
    return object;
}

QJsonObject storedAccount(const StoredAccount &account)
{
    // The id is written as it stands, unlike the UUID ids of jobs and files, which go through
    // uuidText.
    QJsonObject object{{QStringLiteral("id"), account.id},
                       {QStringLiteral("email"), account.email},
                       {QStringLiteral("displayName"), account.displayName},
                       {QStringLiteral("engineers"), JSONValue::array(account.engineers)},
                       {QStringLiteral("ownedStudios"), JSONValue::array(account.ownedStudios)},
                       {QStringLiteral("kind"), rawValue(account.kind)},
                       {QStringLiteral("requiresPasswordOnSwitch"), account.requiresPasswordOnSwitch},
                       {QStringLiteral("addedAt"), timestamp(account.addedAt)}};
    putOptional(object, QStringLiteral("avatarUrl"), account.avatarUrl);
    // The enum's raw value is written only when a method is set, in the same way as the
    // putOptional fields.
    if (account.signInMethod) {
        object.insert(QStringLiteral("signInMethod"), rawValue(*account.signInMethod));
    }
    putOptional(object, QStringLiteral("lastAuthenticatedAt"), account.lastAuthenticatedAt);
    putOptional(object, QStringLiteral("interactiveUnlockExpiresAt"), account.interactiveUnlockExpiresAt);
    putOptional(object, QStringLiteral("needsReauthentication"), account.needsReauthentication);
    return object;
}

QJsonObject enrolledStudio(const EnrolledStudio &enrolment)
{
    return {{QStringLiteral("studio"), enrolment.studio.toJson()},
            {QStringLiteral("ownerAccountID"), enrolment.ownerAccountID},
            {QStringLiteral("roster"), JSONValue::array(enrolment.roster)},
            {QStringLiteral("enrolledAt"), timestamp(enrolment.enrolledAt)}};
}

} // namespace

// The version and both arrays are always present, even when they are empty. activeAccountID and
// enrolledStudio appear only when they are set.
QJsonObject TreeStateEncoder::toJson(const CompanionState &state)
{
    QJsonObject object{{QStringLiteral("version"), state.version},
                       {QStringLiteral("accounts"), arrayOf(state.accounts, storedAccount)},
                       {QStringLiteral("jobs"), arrayOf(state.jobs, uploadJob)}};
    putOptional(object, QStringLiteral("activeAccountID"), state.activeAccountID);
    if (state.enrolledStudio) {
        object.insert(QStringLiteral("enrolledStudio"), enrolledStudio(*state.enrolledStudio));
    }
    return object;
}

QByteArray TreeStateEncoder::encode(const CompanionState &state)
{
    // The whole tree is built in memory before any bytes are produced.
    return makeJSONEncoder().encode(toJson(state));
}

} // namespace velbrook::test
