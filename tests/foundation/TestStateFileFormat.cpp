/*
 * Tests the state file's text format in both directions. StateFileFormat::encode must write the
 * same bytes as the test tree encoder, and StateFileFormat::decode must read the same state that
 * Qt's parser followed by CompanionState::fromJson reads, both for edge cases and for random text.
 * Encoding and decoding keep per-thread RecordMemo caches of record text; the tests change records
 * in small ways to show that a changed record is written anew, check the KnownObject notes that
 * mark records' byte ranges, and bound how much text a memo keeps. The last tests cover refusals:
 * malformed or non-standard JSON, nesting beyond the limit, and states that could not be read
 * back. Most tests start from fullState and alter it with a Change passed as a data column.
 */
#include "TreeStateEncoder.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/RecordMemo.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/StateFileFormat.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace velbrook;

using Change = std::function<void(CompanionState &)>;
// Lets a Change lambda be used as a QTest data column.
Q_DECLARE_METATYPE(Change)

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    // Every fullState time is built with this helper in UTC; the row testing an offset builds its
    // own time.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

QUuid uuid(const char *text)
{
    // Fixed ids make fullState identical on each call, so its written bytes are the same from run
    // to run.
    return QUuid::fromString(QLatin1StringView(text));
}

// Every record with every optional field set, so each key is written.
CompanionState fullState()
{
    // Sets each optional field of the account so that every key appears in the output.
    StoredAccount account;
    account.id = QStringLiteral("user-1");
    account.email = QStringLiteral("ana@example.com");
    account.displayName = QStringLiteral("Ana Ruiz");
    account.avatarUrl = QUrl(QStringLiteral("https://cdn.example.com/a.png"));
    account.engineers = {{7, 3, QStringLiteral("Blue Room"), QStringLiteral("Ana"), QStringLiteral("Engineer"),
                          QUrl(QStringLiteral("https://cdn.example.com/e.png"))}};
    account.ownedStudios = {{3, QStringLiteral("Blue Room")}};
    account.kind = StoredAccountKind::studioOwner;
    account.requiresPasswordOnSwitch = true;
    account.signInMethod = AccountSignInMethod::google;
    account.lastAuthenticatedAt = utc(2026, 3, 14, 12, 0, 0);
    // The distant-past value, which lock operations also store, must be written and read back like
    // any other time.
    account.interactiveUnlockExpiresAt = StoredAccount::distantPast();
    account.needsReauthentication = true;
    account.addedAt = utc(2026, 3, 14, 11, 0, 0);

    // Positional fields; the signed URL carries a percent escape in its query, so URL encoding is
    // exercised.
    QueuedFile file{uuid("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"),
                    QStringLiteral("Mix 1.wav"),
                    QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF/0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3-Mix.wav"),
                    1048576,
                    QueuedFileStatus::failed,
                    0.5,
                    PreparedUpload{QUrl(QStringLiteral("https://store.example.com/upload/sign/a/b.wav?token=x%2By")),
                                   QStringLiteral("tok"), QStringLiteral("sessions"), QStringLiteral("b/9/x.wav"),
                                   QStringLiteral("x.wav"), 1048576,
                                   QUrl(QStringLiteral("https://store.example.com/upload/resumable/7")), 524288},
                    QStringLiteral("The upload failed.")};
    // A failed job holding its one failed file, with fields in UploadJob's declaration order.
    UploadJob job{uuid("6f9619ff-8b86-d011-b42d-00c04fc964ff"),
                  QStringLiteral("user-1"),
                  501,
                  QStringLiteral("Mara"),
                  QStringLiteral("North Room"),
                  QStringLiteral("Mar 14 · 2:00 PM"),
                  {file},
                  UploadJobStatus::failed,
                  true,
                  QStringLiteral("The upload failed."),
                  utc(2026, 3, 14, 12, 1, 0),
                  utc(2026, 3, 14, 12, 2, 3)};

    CompanionState state;
    state.accounts = {account};
    state.activeAccountID = QStringLiteral("user-1");
    // The enrolled roster repeats the account's engineers.
    state.enrolledStudio = EnrolledStudio{{3, QStringLiteral("Blue Room")}, QStringLiteral("user-1"),
                                          account.engineers, utc(2026, 1, 2, 3, 4, 5)};
    state.jobs = {job};
    return state;
}

QString everyControlCharacter()
{
    QString text;
    // The 32 code units below 0x20, each of which a JSON writer must escape.
    for (char16_t c = 0; c < 0x20; ++c) {
        text.append(QChar(c));
    }
    return text;
}

// Text of random UTF-16 units, lone surrogates and every escape among them.
QString randomText(QRandomGenerator &random)
{
    QString text;
    // Lengths from 0 to 39, so empty text occurs too.
    const int length = random.bounded(40);
    for (int i = 0; i < length; ++i) {
        const int kind = random.bounded(4);
        // A quarter of the units are ASCII, a quarter fall between 0xD800 and 0xDFFF (surrogates
        // with no pairing enforced), and half are any unit, which may also be a surrogate.
        const char16_t unit = kind == 0   ? char16_t(random.bounded(0x80))
                              : kind == 1 ? char16_t(0xd800 + random.bounded(0x800))
                                          : char16_t(random.bounded(0x10000));
        text.append(QChar(unit));
    }
    return text;
}

// The reading Qt's parser gives: the old reader, kept for what the tape must agree with.
CompanionState readThroughQt(const QByteArray &bytes)
{
    // The reference for decode: Qt's parser checks the syntax and fromJson reads the fields.
    return CompanionState::fromJson(parseJSONObject(bytes));
}

// The first of the records noted as written from memory that does not stand where its
// note says (a whole object from "{" to "}", the record of its id); empty when all do.
QString misplacedKnownObject(const QByteArray &bytes, const std::vector<JSONTape::KnownObject> &known)
{
    // Checks the notes in order and reports the first one that fails.
    for (const JSONTape::KnownObject &object : known) {
        const QString name = JSONValue::uuidText(object.id);
        // A note must cover at least one byte and lie inside the text.
        if (object.begin >= object.end || object.end > bytes.size()) {
            return name + QStringLiteral(": outside the text");
        }
        const QByteArray text = bytes.sliced(object.begin, object.end - object.begin);
        // The range must start and end on a brace; the report shows its first and last byte.
        if (!text.startsWith('{') || !text.endsWith('}')) {
            return name + QStringLiteral(": ") + QString::fromUtf8(text.first(1) + "…" + text.last(1));
        }
        QJsonParseError error{};
        // The slice alone must parse as a JSON object whose "id" is the note's id in uuidText
        // form, so a range covering the wrong record, or only part of one, is caught.
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || document.object().value(u"id").toString() != name) {
            return name + QStringLiteral(": holds ") + QString::fromUtf8(text);
        }
    }
    return {};
}

// A record that counts its living copies: what a memo holds is seen in what lives, not
// in what the memo says it holds.
struct CountedRecord {
    QUuid id;
    QString text;
    // Shared by all instances: the number of objects alive at any moment.
    static inline qsizetype living = 0;

    // Both constructors count up and the destructor counts down; assignment creates no object and
    // leaves the count alone.
    CountedRecord(const QUuid &id, const QString &text) : id(id), text(text) { ++living; }
    CountedRecord(const CountedRecord &other) : id(other.id), text(other.text) { ++living; }
    CountedRecord &operator=(const CountedRecord &) = default;
    ~CountedRecord() { --living; }
    bool operator==(const CountedRecord &) const = default;

    // Writes an object with the id and the text, the shape the memo stores.
    void writeJson(JSONTextWriter &writer) const
    {
        writer.beginObject("CountedRecord");
        writer.uuid("id", id);
        writer.string("text", text);
        writer.endObject();
    }
};

// Writes `record` through `memo` as the one element of a list and reads it back through
// it; `decoded` counts the readings that did not come from memory.
template <typename Record>
Record writtenAndReadBack(RecordMemo<Record> &memo, const Record &record, int &decoded)
{
    JSONTextWriter writer;
    // The record is wrapped in an object's array, so the memo writes it as a nested object.
    writer.beginObject("List");
    writer.beginArray("records");
    // memo.write may take the text from memory instead of writing the record's fields.
    memo.write(writer, record);
    writer.endArray();
    writer.endObject();
    // The tape reads the finished text; the object handed to memo.read is the first element of
    // "records".
    const JSONTape tape(writer.take());
    const JSONTape::Object object = (*tape.root().toObject().find(u"records")->toArray().begin()).toObject();
    // The fallback runs only when the memo has no reading for this text; since it returns the
    // record itself, the result is equal either way and only `decoded` tells the two paths apart.
    return memo.read(object, [&] {
        ++decoded;
        return record;
    });
}

} // namespace

// Each slot compares encode and decode with a reference reader or writer, or checks the memo and
// the refusals.
class TestStateFileFormat : public QObject {
    Q_OBJECT

private slots:
    void writesWhatTheTreeEncoderWrote_data()
    {
        QTest::addColumn<Change>("change");
        // fullState unchanged.
        QTest::newRow("every optional field") << Change([](CompanionState &) {});
        QTest::newRow("no optional field") << Change([](CompanionState &state) {
            // Default records and one job holding one default file, so no optional key is written.
            state = CompanionState();
            StoredAccount account;
            account.addedAt = utc(2026, 1, 1, 0, 0, 0);
            state.accounts = {account};
            state.jobs = {UploadJob{QUuid(), {}, 0, {}, {}, {}, {QueuedFile()}, UploadJobStatus::queued, false,
                                    std::nullopt, utc(2026, 1, 1, 0, 0, 0), utc(2026, 1, 1, 0, 0, 0)}};
        });
        QTest::newRow("empty state") << Change([](CompanionState &state) { state = CompanionState(); });
        QTest::newRow("quotes, backslashes and slashes") << Change([](CompanionState &state) {
            // Quotes and backslashes must be escaped; slashes may or may not be, and both writers
            // must make the same choice.
            state.jobs[0].artistName = QStringLiteral("AC/DC \"live\" \\ back\\slash //");
        });
        QTest::newRow("control characters") << Change([](CompanionState &state) {
            // DEL follows the control characters; JSON does not require it to be escaped, so this
            // checks that both writers agree.
            state.jobs[0].sessionLabel = everyControlCharacter() + QChar(0x7f);
        });
        QTest::newRow("non-ASCII and emoji") << Change([](CompanionState &state) {
            state.jobs[0].artistName = QStringLiteral("Zoë Ñandú 東京 \U0001F3B8 ’…·—");
        });
        QTest::newRow("lone surrogates") << Change([](CompanionState &state) {
            // Unpaired high and low surrogates at the start, middle and end of text, which valid
            // UTF-8 cannot carry as they are.
            state.jobs[0].artistName = QString(QChar(0xd800)) + u'x' + QChar(0xdc00) + QChar(0xdbff);
            state.jobs[0].studioName = QString(QChar(0xdfff)) + QChar(0xd83d);
        });
        QTest::newRow("64-bit extremes") << Change([](CompanionState &state) {
            state.jobs[0].bookingID = std::numeric_limits<qint64>::min();
            state.jobs[0].files[0].size = std::numeric_limits<qint64>::max();
            state.jobs[0].files[0].preparedUpload->fileSize = std::numeric_limits<qint64>::max();
            state.jobs[0].files[0].preparedUpload->uploadedBytes = std::numeric_limits<qint64>::max();
            // 2^53 + 1, the first integer a double cannot hold, so a number that passed through a
            // double would come out changed.
            state.accounts[0].engineers[0].id = 9007199254740993LL;
            state.accounts[0].engineers[0].studioId = -1;
        });
        QTest::newRow("progress fractions") << Change([](CompanionState &state) {
            // Values whose text is easy to get wrong: 0.1 + 0.2 is not 0.3, 5e-324 is the smallest
            // subnormal, and -0.0 carries a sign.
            const QList<double> values{0.0, 1.0, 0.1 + 0.2, 1.0 / 3, 1e-7, 5e-324, -0.0, 0.999999999999};
            QueuedFile file = state.jobs[0].files[0];
            file.preparedUpload.reset();
            state.jobs[0].files.clear();
            for (double value : values) {
                // Each copy gets a new id, since two files with one id are refused.
                file.id = QUuid::createUuid();
                file.progress = value;
                state.jobs[0].files.append(file);
            }
        });
        QTest::newRow("times off the second, off UTC and at the ends") << Change([](CompanionState &state) {
            // 999 ms past the second, a time five hours behind UTC, year 9999 (year 10000 is
            // refused further down) and year 1.
            state.jobs[0].createdAt = utc(2026, 3, 14, 12, 1, 0, 999);
            state.jobs[0].updatedAt = QDateTime(QDate(2026, 3, 14), QTime(23, 30), QTimeZone(-5 * 3600));
            state.accounts[0].addedAt = utc(9999, 12, 31, 23, 59, 59);
            state.accounts[0].lastAuthenticatedAt = utc(1, 1, 1, 0, 0, 0);
        });
        QTest::newRow("URLs that are encoded when written") << Change([](CompanionState &state) {
            // Non-ASCII host, space and non-ASCII letters in the path and query, and a fragment;
            // the next URL's percent escapes, an encoded slash among them, must survive as they
            // are.
            state.accounts[0].avatarUrl = QUrl(QStringLiteral("https://bücher.example/ä b?q=ü/ü#frag"));
            state.jobs[0].files[0].preparedUpload->tusUploadUrl =
                QUrl(QStringLiteral("http://127.0.0.1:8080/up%2Fload/%7E?x=a%20b"));
        });
        QTest::newRow("two accounts, two jobs") << Change([](CompanionState &state) {
            // The second account has no sign-in method and the prepended job no error message, so
            // the records differ in which optional keys they have.
            StoredAccount second = state.accounts[0];
            second.id = QStringLiteral("user-2");
            second.signInMethod.reset();
            state.accounts.append(second);
            UploadJob other = state.jobs[0];
            other.id = QUuid::createUuid();
            other.errorMessage.reset();
            state.jobs.prepend(other);
        });
    }

    void writesWhatTheTreeEncoderWrote()
    {
        QFETCH(Change, change);
        CompanionState state = fullState();
        change(state);

        const QByteArray written = StateFileFormat::encode(state);

        // The bytes must match exactly, not only parse to the same state.
        QCOMPARE(written, test::TreeStateEncoder::encode(state));
        // Both readers take it back to the same state.
        const CompanionState read = StateFileFormat::decode(written);
        QVERIFY(read == readThroughQt(written));
        // Re-encoding what was read gives the same bytes, so a read followed by a write leaves the
        // file unchanged.
        QCOMPARE(StateFileFormat::encode(read), written);
    }

    void writesRandomTextAsTheTreeEncoderDid()
    {
        // A fixed seed gives the same cases on each run, so a failure repeats.
        QRandomGenerator random(33);
        CompanionState state = fullState();
        const UploadJob model = state.jobs[0];
        state.jobs.clear();
        // 300 jobs, each with a new id, since two jobs with one id are refused.
        for (int i = 0; i < 300; ++i) {
            UploadJob job = model;
            job.id = QUuid::createUuid();
            job.artistName = randomText(random);
            job.sessionLabel = randomText(random);
            // Any 64-bit pattern, negative values included.
            job.bookingID = qint64(random.generate64());
            job.files[0].originalName = randomText(random);
            // generateDouble stays in [0, 1), inside progress's accepted range.
            job.files[0].progress = random.generateDouble();
            state.jobs.append(job);
        }

        const QByteArray written = StateFileFormat::encode(state);

        QCOMPARE(written, test::TreeStateEncoder::encode(state));
        QVERIFY(StateFileFormat::decode(written) == readThroughQt(written));
    }

    // Jobs read and written before are taken from memory: a job changed anywhere, however
    // little, must still be written anew.
    void changedJobsAreWrittenAnew_data()
    {
        QTest::addColumn<Change>("change");
        // Nothing changed: every record may come from memory.
        QTest::newRow("nothing") << Change([](CompanionState &) {});
        QTest::newRow("a name") << Change([](CompanionState &state) { state.jobs[0].artistName += u'!'; });
        QTest::newRow("a progress") << Change([](CompanionState &state) {
            // The next double above 0.5, the smallest change a progress value can take.
            state.jobs[0].files[0].progress = std::nextafter(0.5, 1.0);
        });
        QTest::newRow("an upload address") << Change([](CompanionState &state) {
            state.jobs[0].files[0].preparedUpload->tusUploadUrl = QUrl(QStringLiteral("https://store.example.com/x"));
        });
        QTest::newRow("a second") << Change([](CompanionState &state) {
            state.jobs[0].updatedAt = state.jobs[0].updatedAt.addSecs(1);
        });
        QTest::newRow("a status") << Change([](CompanionState &state) {
            state.jobs[0].files[0].status = QueuedFileStatus::uploading;
        });
        QTest::newRow("the order of the jobs") << Change([](CompanionState &state) {
            // The contents stay the same and only the positions change, which must still show in
            // the notes and bytes.
            std::swap(state.jobs[0], state.jobs[1]);
        });
        QTest::newRow("a later file's progress") << Change([](CompanionState &state) {
            // The second file changes while the first does not.
            state.jobs[0].files[1].progress = 0.75;
        });
        QTest::newRow("the order of the files") << Change([](CompanionState &state) {
            std::swap(state.jobs[0].files[0], state.jobs[0].files[1]);
        });
    }

    void changedJobsAreWrittenAnew()
    {
        QFETCH(Change, change);
        CompanionState state = fullState();
        // Two files in the first job and a second job, all with fixed ids, so every row has
        // something to change or swap.
        QueuedFile second = state.jobs[0].files[0];
        second.id = uuid("99999999-8888-4777-8666-555555555555");
        state.jobs[0].files.append(second);
        UploadJob other = state.jobs[0];
        other.id = uuid("11111111-2222-4333-8444-555555555555");
        other.artistName = QStringLiteral("Other");
        state.jobs.append(other);
        const QByteArray before = StateFileFormat::encode(state);
        CompanionState read = StateFileFormat::decode(before);
        // A second decode of the same bytes must match the first, which may have filled the memo.
        QVERIFY(read == StateFileFormat::decode(before));

        change(read);
        std::vector<JSONTape::KnownObject> known;
        // `known` receives a note for each record the encoder took from memory, with its byte
        // range.
        const QByteArray after = StateFileFormat::encode(read, 0, &known);

        // Equal to the tree encoder, so no memorised text from before the change slipped in.
        QCOMPARE(after, test::TreeStateEncoder::encode(read));
        // The files of a job written anew among them.
        QCOMPARE(misplacedKnownObject(after, known), QString());
        const CompanionState expected = readThroughQt(after);
        // Written again, every record comes from memory, the changed ones too, which this
        // thread last read as they were before the change.
        QCOMPARE(StateFileFormat::encode(read, 0, &known), after);
        // At least one record came from memory.
        QVERIFY(!known.empty());
        QCOMPARE(misplacedKnownObject(after, known), QString());
        // Read back with those records stepped over: from this thread's memo, and on a
        // thread whose memo holds none of them.
        QVERIFY(StateFileFormat::decode(after, known) == expected);
        QVERIFY(StateFileFormat::decode(after) == expected);
        CompanionState onAnotherThread;
        // Joined before the comparison, so the other thread's result has been written.
        std::thread([&] { onAnotherThread = StateFileFormat::decode(after, known); }).join();
        QVERIFY(onAnotherThread == expected);
    }

    // The reader steps over a noted record only where the note stands on an object: any
    // other note costs time, never the reading.
    void misplacedNotesAreReadAsUsual_data()
    {
        // Each row moves one end of the single note by one byte.
        QTest::addColumn<int>("beginShift");
        QTest::addColumn<int>("endShift");
        QTest::newRow("beginning a byte early") << -1 << 0;
        QTest::newRow("beginning a byte late") << 1 << 0;
        QTest::newRow("ending a byte early") << 0 << -1;
        QTest::newRow("ending a byte late") << 0 << 1;
    }

    void misplacedNotesAreReadAsUsual()
    {
        QFETCH(int, beginShift);
        QFETCH(int, endShift);
        const CompanionState state = fullState();
        // Written once, the job is written from memory the next time.
        StateFileFormat::encode(state);
        std::vector<JSONTape::KnownObject> known;
        const QByteArray bytes = StateFileFormat::encode(state, 0, &known);
        // fullState has one job, so exactly one note.
        QCOMPARE(known.size(), size_t(1));
        // The shifted note no longer stands on the object.
        known[0].begin += beginShift;
        known[0].end += endShift;

        CompanionState read;
        try {
            // Any JSONDecodingError here fails the test with its message; decode must read the
            // bytes as usual instead.
            read = StateFileFormat::decode(bytes, known);
        } catch (const JSONDecodingError &error) {
            QFAIL(error.what());
        }
        // Compared with a decode that is given no notes.
        QVERIFY(read == StateFileFormat::decode(bytes));
    }

    // A job is read and rewritten at every step of its delivery: what the memo keeps of it
    // is its newest text and its files' (one read, one written), however many steps.
    void aJobRewrittenAtEveryStepLeavesOnlyItsNewestText()
    {
        CompanionState state = fullState();
        UploadJob &job = state.jobs[0];
        const QueuedFile file = job.files[0];
        job.files.clear();
        // 200 files with their own ids, so the job's text is large and each step changes only a
        // small part of it.
        for (int n = 0; n < 200; ++n) {
            QueuedFile another = file;
            another.id = QUuid::createUuid();
            job.files.append(another);
        }
        QByteArray bytes = StateFileFormat::encode(state);
        // Measured after the first encode, so the growth counts only the 400 steps.
        const qsizetype jobsBefore = RecordMemo<UploadJob>::forThisThread().textBytes();
        const qsizetype filesBefore = RecordMemo<QueuedFile>::forThisThread().textBytes();

        for (int step = 0; step < 400; ++step) {
            CompanionState read = StateFileFormat::decode(bytes);
            // step % 200 cycles through the files, touching each twice over 400 steps.
            QueuedFile &changed = read.jobs[0].files[step % 200];
            // Progress rises by 0.125 and wraps to 0 once it has reached 1; the files start at
            // 0.5, so each goes 0.5, 0.625, 0.75 over its two changes.
            changed.progress = changed.progress < 1 ? changed.progress + 0.125 : 0;
            // The job changes at every step too, so its text must be written anew each time.
            read.jobs[0].updatedAt = read.jobs[0].updatedAt.addSecs(1);
            bytes = StateFileFormat::encode(read);
        }

        const qsizetype jobsGrowth = RecordMemo<UploadJob>::forThisThread().textBytes() - jobsBefore;
        const qsizetype filesGrowth = RecordMemo<QueuedFile>::forThisThread().textBytes() - filesBefore;
        // Growth of at most twice the final file size means older versions were dropped rather
        // than kept.
        QVERIFY2(jobsGrowth <= 2 * bytes.size(), qPrintable(QString::number(jobsGrowth)));
        QVERIFY2(filesGrowth <= 2 * bytes.size(), qPrintable(QString::number(filesGrowth)));
    }

    // Records that come and go (jobs added, delivered, removed) are held up to the memo's
    // bound in bytes, whatever their number and size.
    void theMemoHoldsAtMostTwiceItsCapacityInText()
    {
        // The bound is in bytes of text: 16 KiB.
        constexpr qsizetype capacity = 16 * 1024;
        RecordMemo<UploadJob> memo(capacity);
        UploadJob job = fullState().jobs[0];
        int decoded = 0;
        for (int n = 0; n < 100; ++n) {
            job.id = QUuid::createUuid();
            // Each job is larger than the last, up to 990 characters of name, and has a new id, so
            // no earlier record is seen again.
            job.artistName = QString(n * 10, u'a');
            // The round trip gives back the job whether or not the memo kept it.
            QCOMPARE(writtenAndReadBack(memo, job, decoded), job);
            // Read and written: twice the capacity each way.
            QVERIFY2(memo.textBytes() <= 4 * capacity,
                     qPrintable(QStringLiteral("%1 bytes after %2 jobs").arg(memo.textBytes()).arg(n + 1)));
        }
    }

    // Seen in the records it holds, not in what it says it holds: bounded by its number
    // of records, the memo once took 7 GB for one job of 1,000 files.
    void theMemoHoldsRecordsUpToItsCapacityInBytes_data()
    {
        QTest::addColumn<int>("textLength");
        // 1000 characters fit in 16 KiB many times over.
        QTest::newRow("records far smaller than the capacity") << 1000;
        // 40000 characters make a single record larger than the bound.
        QTest::newRow("records larger than the capacity") << 40000;
    }

    void theMemoHoldsRecordsUpToItsCapacityInBytes()
    {
        QFETCH(int, textLength);
        constexpr qsizetype capacity = 16 * 1024;
        // Taken first, so that only copies made here are counted.
        const qsizetype livingBefore = CountedRecord::living;
        RecordMemo<CountedRecord> memo(capacity);
        const QString text(textLength, u'a');
        QUuid newest;
        qsizetype recordBytes = 0;
        int decoded = 0;
        for (int n = 0; n < 200; ++n) {
            newest = QUuid::createUuid();
            const CountedRecord record(newest, text);
            JSONTextWriter writer;
            record.writeJson(writer);
            // Size of one record's text; it is the same for each record, since only the id
            // changes.
            recordBytes = writer.size();
            QCOMPARE(writtenAndReadBack(memo, record, decoded), record);
        }

        // Each way at most twice the capacity, or twice the largest record.
        const qsizetype held = CountedRecord::living - livingBefore;
        // For 40000 characters the check reads held * recordBytes ≤ 4 * recordBytes, so at most
        // four records are held; for 1000 characters the capacity decides and more records may be
        // held.
        QVERIFY2(held * recordBytes <= 2 * 2 * std::max(capacity, recordBytes),
                 qPrintable(QStringLiteral("%1 records of %2 bytes").arg(held).arg(recordBytes)));
        // Bounded, not emptied: the newest is read again from memory.
        const int decodedBefore = decoded;
        // decoded must not move, because the newest record's text is still held.
        writtenAndReadBack(memo, CountedRecord(newest, text), decoded);
        QCOMPARE(decoded, decodedBefore);
    }

    // Forms no writer of ours gives but Qt's parser reads, so a file someone edited reads
    // the same whichever reader meets it.
    void readsWhatQtReads_data()
    {
        // Each row swaps one piece of the canonical output for a form the writers never produce.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("byte-order mark and white space") << QByteArray("{\"accounts\"") << QByteArray("\xef\xbb\xbf \n\t{ \"accounts\" \r\n");
        QTest::newRow("whole number with a fraction") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":501.000");
        QTest::newRow("whole number with an exponent") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":5.01E2");
        // -0 in a progress field.
        QTest::newRow("minus zero") << QByteArray("\"progress\":0.5") << QByteArray("\"progress\":-0");
        QTest::newRow("escaped key") << QByteArray("\"bucket\"") << QByteArray("\"\\u0062uck\\u0065t\"");
        QTest::newRow("escapes of every kind") << QByteArray("\"Mara\"") << QByteArray("\"M\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83c\\udfb8\\udc00\"");
        // null for an optional value reads as absent.
        QTest::newRow("null optional") << QByteArray("\"errorMessage\":\"The upload failed.\",\"files\"") << QByteArray("\"errorMessage\":null,\"files\"");
        // Unknown keys holding nested values of every JSON type are ignored.
        QTest::newRow("unknown keys of every type") << QByteArray("{\"accounts\"") << QByteArray("{\"x\":[{\"y\":[1,2.5,true,false,null,\"z\",{}]}],\"accounts\"");
        // The same instant as the canonical time, written with a +02:00 offset.
        QTest::newRow("offset time") << QByteArray("\"enrolledAt\":\"2026-01-02T03:04:05Z\"") << QByteArray("\"enrolledAt\":\"2026-01-02T05:04:05+02:00\"");
    }

    void readsWhatQtReads()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        const QByteArray canonical = StateFileFormat::encode(fullState());
        QVERIFY(canonical.contains(from));
        QByteArray document = canonical;
        // Only the first occurrence is replaced.
        document.replace(document.indexOf(from), from.size(), to);

        const CompanionState read = StateFileFormat::decode(document);

        QVERIFY(read == readThroughQt(document));
        // Not the default state, so decode did not skip the document.
        QVERIFY(!(read == CompanionState()));
    }

    void refusesWhatQtRefusesOrWouldLose_data()
    {
        // Rows cover syntax errors, numbers outside qint64 or double, a repeated key, bad escapes
        // and UTF-8, and truncation.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("trailing comma") << QByteArray("\"version\":1}") << QByteArray("\"version\":1,}");
        QTest::newRow("garbage at the end") << QByteArray("\"version\":1}") << QByteArray("\"version\":1}x");
        QTest::newRow("leading zero") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":0501");
        QTest::newRow("plus sign") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":+501");
        QTest::newRow("bare minus") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":-");
        QTest::newRow("exponent without digits") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":5e");
        QTest::newRow("number too large for a double") << QByteArray("\"progress\":0.5") << QByteArray("\"progress\":1e400");
        // 2^63 is one past qint64's maximum.
        QTest::newRow("2^63") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":9223372036854775808");
        // Refused although -2^63 itself is qint64's minimum: the exponent form is not accepted for
        // it.
        QTest::newRow("-2^63 with an exponent") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":-9.223372036854775808e18");
        QTest::newRow("key twice") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":501,\"bookingID\":502");
        // The same key once its one escaped letter is read.
        QTest::newRow("key twice, once escaped") << QByteArray("\"bookingID\":501") << QByteArray("\"bookingID\":501,\"booking\\u0049D\":502");
        QTest::newRow("bad \\u escape") << QByteArray("\"Mara\"") << QByteArray("\"\\u00g9\"");
        QTest::newRow("invalid UTF-8") << QByteArray("\"Mara\"") << QByteArray("\"M\xc3(\"");
        QTest::newRow("UTF-8 surrogate") << QByteArray("\"Mara\"") << QByteArray("\"M\xed\xa0\x80\"");
        QTest::newRow("overlong UTF-8") << QByteArray("\"Mara\"") << QByteArray("\"M\xc0\xaf\"");
        QTest::newRow("unterminated string") << QByteArray("\"version\":1}") << QByteArray("\"version\":\"1}");
        QTest::newRow("truncated literal") << QByteArray("\"heldForPayment\":true") << QByteArray("\"heldForPayment\":tru");
        // The root opens an array that is never closed.
        QTest::newRow("unclosed array at the root") << QByteArray("{\"accounts\"") << QByteArray("[{\"accounts\"");
    }

    void refusesWhatQtRefusesOrWouldLose()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QByteArray document = StateFileFormat::encode(fullState());
        QVERIFY(document.contains(from));
        document.replace(document.indexOf(from), from.size(), to);

        // Fails unless decode throws JSONDecodingError.
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, StateFileFormat::decode(document));
    }

    // Qt's parser reads these; JSON does not, and neither does the store. The refusal
    // says where the fault is.
    void refusesWhatJSONDoesNotAllow_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("faultAt"); // in `to`
        // `"progress":` is 11 bytes, so a faultAt of 11 points at the first byte of the number.
        const QByteArray progress("\"progress\":0.5");
        const QByteArray name("\"Mara\"");
        QTest::newRow("number ending in a point") << progress << QByteArray("\"progress\":1.") << 11;
        QTest::newRow("fraction without a leading digit") << progress << QByteArray("\"progress\":.5") << 11;
        QTest::newRow("negative fraction without a leading digit")
            << progress << QByteArray("\"progress\":-.5") << 11;
        QTest::newRow("exponent without digits") << progress << QByteArray("\"progress\":5e+") << 11;
        // Offset 2 is the byte right after `"M`.
        QTest::newRow("raw control character") << name << QByteArray("\"M\x01ra\"") << 2;
        QTest::newRow("raw tab") << name << QByteArray("\"M\tra\"") << 2;
        // The length is given because the NUL would otherwise end the literal.
        QTest::newRow("NUL") << name << QByteArray("\"Ma\0ra\"", 7) << 3;
        // Offset 3 is the backslash.
        QTest::newRow("unknown escape") << name << QByteArray("\"Ma\\qra\"") << 3;
        QTest::newRow("escaped byte above ASCII") << name << QByteArray("\"Ma\\\xc3\xa9\"") << 3;
    }

    void refusesWhatJSONDoesNotAllow()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, faultAt);
        QByteArray document = StateFileFormat::encode(fullState());
        // `at` is where `to` begins in the whole document, so the expected offset is at + faultAt:
        // a progress row found at byte 500 must name offset 511.
        const qsizetype at = document.indexOf(from);
        QVERIFY(at >= 0);
        document.replace(at, from.size(), to);

        try {
            StateFileFormat::decode(document);
            QFAIL("read");
        } catch (const JSONDecodingError &error) {
            // Only the start of the message is fixed; anything may follow the colon.
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("invalid JSON at offset %1:").arg(at + faultAt)),
                     error.what());
        }
    }

    void deepNestingEndsAtQtsLimit()
    {
        const auto nested = [](int depth) {
            // The root object is the first level and x holds depth - 1 nested arrays, so
            // nested(1024) has 1024 levels in all.
            return QByteArray("{\"accounts\":[],\"jobs\":[],\"version\":1,\"x\":") + QByteArray(depth - 1, '[') +
                   QByteArray(depth - 1, ']') + '}';
        };
        // 1024 levels are read, and the extra key x is ignored.
        QCOMPARE(StateFileFormat::decode(nested(1024)).version, 1);
        // One level more is refused.
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, StateFileFormat::decode(nested(1025)));
    }

    // Each would be written and then lock every later read out.
    void refusesStatesThatWouldNotReadBack_data()
    {
        QTest::addColumn<Change>("change");
        // `refusal` names which exception encode is expected to throw.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("progress not a number") << Change([](CompanionState &state) {
            // NaN has no JSON number form, so encode refuses to write it.
            state.jobs[0].files[0].progress = std::nan("");
        }) << "encoding";
        QTest::newRow("progress above 1") << Change([](CompanionState &state) {
            // The decoding rows hold values encode could write but the reader refuses, so encode
            // throws the reader's error.
            state.jobs[0].files[0].progress = 1.5;
        }) << "decoding";
        QTest::newRow("negative size") << Change([](CompanionState &state) {
            state.jobs[0].files[0].size = -1;
            state.jobs[0].files[0].preparedUpload.reset();
        }) << "decoding";
        QTest::newRow("more uploaded than the file holds") << Change([](CompanionState &state) {
            state.jobs[0].files[0].preparedUpload->uploadedBytes = state.jobs[0].files[0].size + 1;
        }) << "decoding";
        QTest::newRow("negative prepared size") << Change([](CompanionState &state) {
            state.jobs[0].files[0].preparedUpload->fileSize = -1;
        }) << "decoding";
        QTest::newRow("negative uploaded bytes") << Change([](CompanionState &state) {
            state.jobs[0].files[0].preparedUpload->uploadedBytes = -1;
        }) << "decoding";
        QTest::newRow("two jobs with one id") << Change([](CompanionState &state) {
            // The same job twice, with one id.
            state.jobs.append(state.jobs[0]);
        }) << "decoding";
        QTest::newRow("two files with one id") << Change([](CompanionState &state) {
            state.jobs[0].files.append(state.jobs[0].files[0]);
        }) << "decoding";
        QTest::newRow("no time") << Change([](CompanionState &state) {
            state.jobs[0].updatedAt = QDateTime();
        }) << "decoding";
        QTest::newRow("year 10000") << Change([](CompanionState &state) {
            state.accounts[0].addedAt = utc(10000, 1, 1, 0, 0, 0);
        }) << "decoding";
        QTest::newRow("empty signed URL") << Change([](CompanionState &state) {
            state.jobs[0].files[0].preparedUpload->signedUrl = QUrl();
        }) << "decoding";
        QTest::newRow("empty optional URL") << Change([](CompanionState &state) {
            state.accounts[0].engineers[0].photoUrl = QUrl();
        }) << "decoding";
        QTest::newRow("status outside its enumeration") << Change([](CompanionState &state) {
            // 9 is outside UploadJobStatus's values.
            state.jobs[0].status = static_cast<UploadJobStatus>(9);
        }) << "decoding";
        QTest::newRow("another format version") << Change([](CompanionState &state) {
            // encode refuses version 2 with a VelbrookError.
            state.version = 2;
        }) << "version";
    }

    void refusesStatesThatWouldNotReadBack()
    {
        QFETCH(Change, change);
        QFETCH(QString, refusal);
        CompanionState state = fullState();
        change(state);

        // NaN is refused as an encoding error.
        if (refusal == u"encoding") {
            QVERIFY_THROWS_EXCEPTION(JSONEncodingError, StateFileFormat::encode(state));
        } else if (refusal == u"version") {
            // A foreign version is refused by the store's own error type.
            QVERIFY_THROWS_EXCEPTION(VelbrookError, StateFileFormat::encode(state));
        } else {
            // encode refuses what decode would refuse, so nothing is written that a later read
            // could not take.
            QVERIFY_THROWS_EXCEPTION(JSONDecodingError, StateFileFormat::encode(state));
            // What the earlier writer would have written is refused by the reader alike.
            QVERIFY_THROWS_EXCEPTION(JSONDecodingError,
                                     StateFileFormat::decode(test::TreeStateEncoder::encode(state)));
        }
    }
};

// Runs every slot under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestStateFileFormat)
#include "TestStateFileFormat.moc"
