/*
 * Checks how a CompanionState is turned into JSON and read back. sampleState builds one fully
 * populated state, and expectedState holds the exact bytes it must encode to, so encoding,
 * decoding and the round trip are all checked against that one fixture. Each failure row takes
 * expectedState and swaps in a small fragment through replaced, so every malformed document breaks
 * exactly one rule. The other slots check record rules without any JSON: when a StoredAccount
 * needs an interactive unlock, QueuedFile equality, the year-one distant past and how a job
 * averages the progress of its files.
 */
#include "foundation/state/CompanionState.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/store/StateFileFormat.h"

#include <QJsonDocument>

#include <QTest>

#include <limits>

using namespace velbrook;

namespace {

// Builds an exact UTC instant, so comparisons never depend on the machine's local zone;
// milliseconds default to zero because written timestamps carry whole seconds.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Written out by hand: sorted keys, escaped slashes, "Z" timestamps, no null optionals.
const char expectedState[] =
    R"({"accounts":[{"addedAt":"2026-03-14T11:00:00Z","avatarUrl":"https:\/\/cdn.example.com\/a.png",)"
    R"("displayName":"Ana Ruiz","email":"ana@example.com","engineers":[{"id":7,"name":"Ana","role":"Engineer",)"
    R"("studioId":3,"studioName":"Blue Room"}],"id":"user-1","kind":"engineer",)"
    R"("lastAuthenticatedAt":"2026-03-14T12:00:00Z","needsReauthentication":false,"ownedStudios":[],)"
    R"("requiresPasswordOnSwitch":false,"signInMethod":"password"}],"activeAccountID":"user-1",)"
    R"("enrolledStudio":{"enrolledAt":"2026-01-02T03:04:05Z","ownerAccountID":"owner-9","roster":[],)"
    R"("studio":{"id":3,"name":"Blue Room"}},"jobs":[{"accountID":"user-1","artistName":"Zoë",)"
    R"("bookingID":9007199254740993,"createdAt":"2026-03-14T12:01:00Z","files":[{"id":)"
    R"("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","originalName":"Mix 1.wav","preparedUpload":{"bucket":"sessions",)"
    R"("fileName":"x.wav","fileSize":1048576,"path":"b\/9\/x.wav","signedUrl":)"
    R"("https:\/\/store.example.com\/upload\/sign?token=abc","token":"tok","uploadedBytes":524288},)"
    R"("progress":0.5,"size":1048576,"stagedRelativePath":)"
    R"("6F9619FF-8B86-D011-B42D-00C04FC964FF\/0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3-Mix_1.wav",)"
    R"("status":"uploading"}],"heldForPayment":true,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
    R"("sessionLabel":"Mar 14 · 2:00 PM","status":"uploading","studioName":"Blue Room",)"
    R"("updatedAt":"2026-03-14T12:02:03Z"}],"version":1})";

// The initializer lists are positional, so their order must follow the declaration order of each
// record. Every std::nullopt given here is absent from expectedState, because null optionals are
// left out rather than written as null.
CompanionState sampleState()
{
    StoredAccount account;
    account.id = QStringLiteral("user-1");
    account.email = QStringLiteral("ana@example.com");
    account.displayName = QStringLiteral("Ana Ruiz");
    account.avatarUrl = QUrl(QStringLiteral("https://cdn.example.com/a.png"));
    account.engineers = {{7, 3, QStringLiteral("Blue Room"), QStringLiteral("Ana"), QStringLiteral("Engineer"), {}}};
    account.kind = StoredAccountKind::engineer;
    account.signInMethod = AccountSignInMethod::password;
    // After a round trip this field comes back as 12:00:00.000, which is why decodesWhatItWrote
    // clears the 900 ms before it compares.
    account.lastAuthenticatedAt = utc(2026, 3, 14, 12, 0, 0, 900); // the fraction is dropped when written
    account.needsReauthentication = false;
    account.addedAt = utc(2026, 3, 14, 11, 0, 0);

    PreparedUpload prepared{QUrl(QStringLiteral("https://store.example.com/upload/sign?token=abc")),
                            QStringLiteral("tok"),
                            QStringLiteral("sessions"),
                            QStringLiteral("b/9/x.wav"),
                            QStringLiteral("x.wav"),
                            1048576,
                            std::nullopt,
                            524288};
    // The UUID is given in lower case here but appears in upper case without braces in
    // expectedState, which pins the case the encoder writes.
    QueuedFile file{QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3")),
                    QStringLiteral("Mix 1.wav"),
                    QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF/0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3-Mix_1.wav"),
                    1048576,
                    QueuedFileStatus::uploading,
                    0.5,
                    prepared,
                    std::nullopt};
    // The booking ID is above 2^53, so a double could not hold it exactly. decodesWhatItWrote
    // checks that this value survives decoding unchanged.
    UploadJob job{QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")),
                  QStringLiteral("user-1"),
                  9007199254740993LL,
                  QStringLiteral("Zoë"),
                  QStringLiteral("Blue Room"),
                  QStringLiteral("Mar 14 · 2:00 PM"),
                  {file},
                  UploadJobStatus::uploading,
                  true,
                  std::nullopt,
                  utc(2026, 3, 14, 12, 1, 0),
                  utc(2026, 3, 14, 12, 2, 3)};

    CompanionState state;
    state.accounts = {account};
    state.activeAccountID = QStringLiteral("user-1");
    state.enrolledStudio = EnrolledStudio{{3, QStringLiteral("Blue Room")}, QStringLiteral("owner-9"), {},
                                          utc(2026, 1, 2, 3, 4, 5)};
    state.jobs = {job};
    return state;
}

// QByteArray::replace changes every occurrence and silently does nothing when from is absent. A
// pattern that is missing or appears twice would therefore give a row that breaks nothing, or
// breaks more than intended.
QByteArray replaced(const char *from, const char *to)
{
    return QByteArray(expectedState).replace(from, to);
}

} // namespace

// Data-driven slots pair with a _data slot of the same name, which supplies one row per case
// through QFETCH.
class TestStateRecords : public QObject {
    Q_OBJECT

private slots:
    void encodesTheWholeStateExactly()
    {
        // Comparing raw bytes, not parsed JSON, also pins key order, escaping and the omission of
        // null optionals.
        QCOMPARE(StateFileFormat::encode(sampleState()), QByteArray(expectedState));
    }

    void decodesWhatItWrote()
    {
        // Decoding goes straight through decodeJSON here, while decodeFailures checks that
        // StateFileFormat::decode rejects the same documents.
        const CompanionState decoded = decodeJSON<CompanionState>(expectedState);
        CompanionState expected = sampleState();
        expected.accounts[0].lastAuthenticatedAt = utc(2026, 3, 14, 12, 0, 0);
        QVERIFY(decoded == expected);
        QCOMPARE(decoded.jobs[0].bookingID, 9007199254740993LL);
        QCOMPARE(decoded.accounts[0].needsReauthentication, std::optional<bool>(false));
    }

    // The result has neither activeAccountID nor enrolledStudio, so an empty state writes only the
    // two lists and the version.
    void emptyStateHasThreeKeys()
    {
        QCOMPARE(StateFileFormat::encode(CompanionState::empty()),
                 QByteArray(R"({"accounts":[],"jobs":[],"version":1})"));
    }

    // The account has only addedAt set, and the eight expected keys show that unset optionals are
    // dropped rather than written as null.
    void accountWithoutOptionalsHasEightKeys()
    {
        StoredAccount account;
        account.addedAt = utc(2026, 1, 1, 0, 0, 0);
        JSONTextWriter writer;
        account.writeJson(writer);
        QCOMPARE(QJsonDocument::fromJson(writer.take()).object().size(), 8);
    }

    // Version 2 is read and written back as-is rather than reset to 1, and the unknown "future"
    // key is dropped on write.
    void versionAndUnknownKeysAreKeptAndDropped()
    {
        const QByteArray input = R"({"version":2,"accounts":[],"jobs":[],"future":{"x":1}})";
        const auto state = decodeJSON<CompanionState>(input);
        QCOMPARE(state.version, 2);
        JSONTextWriter writer;
        state.writeJson(writer);
        QCOMPARE(writer.take(), QByteArray(R"({"accounts":[],"jobs":[],"version":2})"));
    }

    void decodeFailures_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("no jobs key") << QByteArray(R"({"version":1,"accounts":[]})");
        QTest::newRow("null required list") << QByteArray(R"({"version":1,"accounts":null,"jobs":[]})");
        QTest::newRow("missing account email") << replaced(R"("email":"ana@example.com",)", "");
        QTest::newRow("string where int") << replaced(R"("studioId":3)", R"("studioId":"3")");
        QTest::newRow("fraction where int") << replaced(R"("size":1048576)", R"("size":1048576.5)");
        QTest::newRow("int above the 64-bit range") << replaced(R"("bookingID":9007199254740993)",
                                                                R"("bookingID":9223372036854775808)");
        QTest::newRow("int where boolean") << replaced(R"("heldForPayment":true)", R"("heldForPayment":1)");
        // "status":"uploading" appears both on the file and on the job. The longer surrounding
        // text makes the replacement hit only the job's status.
        QTest::newRow("unknown job status") << replaced(R"("heldForPayment":true,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","sessionLabel":"Mar 14 · 2:00 PM","status":"uploading")",
                                                        R"("heldForPayment":true,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","sessionLabel":"Mar 14 · 2:00 PM","status":"paused")");
        // Fractional seconds are rejected on input, even though the encoder accepted a fractional
        // time in sampleState and simply dropped the fraction.
        QTest::newRow("fractional timestamp") << replaced(R"("addedAt":"2026-03-14T11:00:00Z")",
                                                          R"("addedAt":"2026-03-14T11:00:00.250Z")");
        QTest::newRow("timestamp without zone") << replaced(R"("addedAt":"2026-03-14T11:00:00Z")",
                                                            R"("addedAt":"2026-03-14T11:00:00")");
        QTest::newRow("impossible date") << replaced(R"("addedAt":"2026-03-14T11:00:00Z")",
                                                     R"("addedAt":"2026-02-30T11:00:00Z")");
        // An empty string is rejected as a URL, while optionalsMayBeNullOrAbsent shows that null
        // in the same place is accepted.
        QTest::newRow("empty photo url") << replaced(R"("role":"Engineer")", R"("role":"Engineer","photoUrl":"")");
        QTest::newRow("short uuid") << replaced(R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF")",
                                                R"("id":"6F9619FF-8B86-D011-B42D")");
        QTest::newRow("list element not an object") << replaced(R"("roster":[])", R"("roster":[1])");
        QTest::newRow("not JSON") << QByteArray("{\"version\":1,");
        // A well-formed document whose root is not an object must still fail as a decoding error,
        // not as a parse success.
        QTest::newRow("root is an array") << QByteArray("[]");
    }

    void decodeFailures()
    {
        QFETCH(QByteArray, document);
        // Both entry points must raise JSONDecodingError, so neither may swallow the error or fall
        // back to an empty state.
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, decodeJSON<CompanionState>(document));
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, StateFileFormat::decode(document));
    }

    // Optionals accept an explicit null, a missing key, or a zoned time. An offset of +02:00 is
    // converted, so 13:00 at +02:00 equals 11:00 UTC.
    void optionalsMayBeNullOrAbsent()
    {
        const auto withNull = decodeJSON<CompanionState>(
            replaced(R"("role":"Engineer")", R"("role":"Engineer","photoUrl":null)"));
        QCOMPARE(withNull.accounts[0].engineers[0].photoUrl, std::nullopt);
        const auto withoutFlag = decodeJSON<CompanionState>(replaced(R"("needsReauthentication":false,)", ""));
        QCOMPARE(withoutFlag.accounts[0].needsReauthentication, std::nullopt);
        const auto offsetTime = decodeJSON<CompanionState>(
            replaced(R"("addedAt":"2026-03-14T11:00:00Z")", R"("addedAt":"2026-03-14T13:00:00+02:00")"));
        QCOMPARE(offsetTime.accounts[0].addedAt, utc(2026, 3, 14, 11, 0, 0));
    }

    void nonFiniteNumbersAreNeverWritten_data()
    {
        QTest::addColumn<double>("progress");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }

    // Only the file's progress is changed, so the JSONEncodingError must come from the non-finite
    // double and not from any other field.
    void nonFiniteNumbersAreNeverWritten()
    {
        QFETCH(double, progress);
        CompanionState state = sampleState();
        state.jobs[0].files[0].progress = progress;
        QVERIFY_THROWS_EXCEPTION(JSONEncodingError, StateFileFormat::encode(state));
    }

    void distantPastIsWrittenAsYearOne()
    {
        // The distant past must map to year one in both directions, so an expiry set to it
        // survives a save and reload.
        QCOMPARE(JSONValue::timestamp(StoredAccount::distantPast()), QStringLiteral("0001-01-01T00:00:00Z"));
        QCOMPARE(JSONValue::parseTimestamp(QStringLiteral("0001-01-01T00:00:00Z")), StoredAccount::distantPast());
    }

    void queuedFilesDifferingInProgressDiffer()
    {
        QueuedFile a = sampleState().jobs[0].files[0];
        QueuedFile b = a;
        // Equality compares progress exactly: 0.5 and 0.51 differ, so progress updates are never
        // treated as no change.
        b.progress = 0.51;
        QVERIFY(!(a == b));
    }

    // From the table: needsReauthentication true always locks. Without password-on-switch the
    // account is unlocked. With it, a stored expiry decides alone, locking when it is at or before
    // now (0 locks, 1 does not). Without an expiry, the account locks when lastAuthenticatedAt is
    // 300 or more seconds old, or missing.
    void lockRule_data()
    {
        QTest::addColumn<std::optional<bool>>("needsReauthentication");
        QTest::addColumn<bool>("passwordOnSwitch");
        QTest::addColumn<std::optional<qint64>>("expiresIn");      // seconds from now
        QTest::addColumn<std::optional<qint64>>("authenticatedAgo"); // seconds before now
        QTest::addColumn<bool>("locked");
        using O = std::optional<qint64>;
        using B = std::optional<bool>;
        QTest::newRow("reauth wins over no protection") << B(true) << false << O() << O() << true;
        QTest::newRow("unprotected, no times") << B() << false << O() << O() << false;
        QTest::newRow("unprotected, reauth false") << B(false) << false << O(-10) << O() << false;
        QTest::newRow("authenticated 299 s ago") << B() << true << O() << O(299) << false;
        QTest::newRow("authenticated exactly 300 s ago") << B() << true << O() << O(300) << true;
        QTest::newRow("protected, no times") << B() << true << O() << O() << true;
        QTest::newRow("stored expiry in the past wins") << B() << true << O(-1) << O(0) << true;
        // The expiry 600 s ahead unlocks even though the last sign-in was 3600 s ago, so a stored
        // expiry takes precedence over the 300-second window.
        QTest::newRow("stored expiry ahead wins") << B() << true << O(600) << O(3600) << false;
        QTest::newRow("expiry exactly now") << B() << true << O(0) << O() << true;
        QTest::newRow("expiry one second ahead") << B() << true << O(1) << O() << false;
    }

    void lockRule()
    {
        QFETCH(std::optional<bool>, needsReauthentication);
        QFETCH(bool, passwordOnSwitch);
        QFETCH(std::optional<qint64>, expiresIn);
        QFETCH(std::optional<qint64>, authenticatedAgo);
        QFETCH(bool, locked);
        // All offsets are measured from this fixed instant, so each row's boundary (0 s, 299 s,
        // 300 s) is exact and not affected by the test's running time.
        const QDateTime now = utc(2026, 3, 14, 12, 0, 0);
        StoredAccount account;
        account.needsReauthentication = needsReauthentication;
        account.requiresPasswordOnSwitch = passwordOnSwitch;
        if (expiresIn) {
            account.interactiveUnlockExpiresAt = now.addSecs(*expiresIn);
        }
        if (authenticatedAgo) {
            account.lastAuthenticatedAt = now.addSecs(-*authenticatedAgo);
        }
        QCOMPARE(account.requiresInteractiveUnlock(now), locked);
    }

    // The distant past is treated as an already-passed expiry, so it locks at any later time.
    void distantPastLocks()
    {
        StoredAccount account;
        account.requiresPasswordOnSwitch = true;
        account.interactiveUnlockExpiresAt = StoredAccount::distantPast();
        QVERIFY(account.requiresInteractiveUnlock(utc(2026, 1, 1, 0, 0, 0)));
    }

    // overallProgress is the plain mean of the file progress values: (0.5 + 1.0) / 2 = 0.75 and
    // (1.0 + 0.2) / 2 = 0.6. With no files it returns 0 instead of dividing by zero.
    void overallProgress_data()
    {
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<double>("expected");
        QTest::newRow("no files") << QList<double>{} << 0.0;
        QTest::newRow("half and whole") << QList<double>{0.5, 1.0} << 0.75;
        QTest::newRow("delivered and failed") << QList<double>{1.0, 0.2} << 0.6;
    }

    void overallProgress()
    {
        QFETCH(QList<double>, progress);
        QFETCH(double, expected);
        UploadJob job;
        for (double value : progress) {
            QueuedFile file;
            file.progress = value;
            job.files.append(file);
        }
        // QCOMPARE on doubles uses Qt's fuzzy comparison, so a rounding difference such as 0.6
        // from 1.2 / 2 still matches.
        QCOMPARE(job.overallProgress(), expected);
    }
};

// The GUI-less main runs without a display.
QTEST_GUILESS_MAIN(TestStateRecords)
#include "TestStateRecords.moc"
