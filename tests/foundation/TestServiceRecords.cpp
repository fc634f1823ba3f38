/*
 * Checks the service records that go to and from JSON through the shared coding layer. Each valid
 * fixture must survive a decode and re-encode byte for byte and keep 64-bit numbers exact, and
 * each malformed variant must throw JSONDecodingError. Failure rows name a record through the
 * decoders() table, which decoderOf builds, and carry a document that replaced derives from a
 * fixture. Further slots cover optional and unknown keys, exact request bodies, raw vocabularies
 * and the summaries EligibleSession shows. DefaultTimeZone puts ICU's default zone back after a
 * row that moves it.
 */
#include "foundation/api/APIErrorPayload.h"
#include "foundation/api/CompanionAccountResponse.h"
#include "foundation/api/CompanionUser.h"
#include "foundation/api/ConfirmUploadRequest.h"
#include "foundation/api/ConfirmUploadResponse.h"
#include "foundation/api/EligibleSession.h"
#include "foundation/api/EligibleSessionsResponse.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/api/MacConfiguration.h"
#include "foundation/api/OAuthIntentRequest.h"
#include "foundation/api/OAuthIntentResponse.h"
#include "foundation/api/MacOAuthSessionRequest.h"
#include "foundation/api/PrepareUploadRequest.h"
#include "foundation/api/PrepareUploadResponse.h"
#include "foundation/api/StudioRosterResponse.h"

#include <QElapsedTimer>
#include <QTest>

#include <unicode/timezone.h>

#include <functional>
#include <memory>

using namespace velbrook;

namespace {

// Encodes through the same encoder the fixtures were written with, so a test can compare bytes. As
// the round trips prove, the fixtures use its form: keys in alphabetical order and '/' escaped as
// '\/'.
template <typename Record> QByteArray encoded(const Record &record)
{
    return makeJSONEncoder().encode(record.toJson());
}

// Each fixture is written the way the shared encoder writes it, so decoding and
// re-encoding must give the same bytes.
const QByteArray configurationJSON =
    R"({"maxOtherBytes":524288000,"maxWavBytes":9007199254740993,"oauthProviders":["apple","google"],)"
    R"("supabaseAnonKey":"anon-key","supabaseUrl":"https:\/\/auth.example.com","supportedFileExtensions":)"
    R"(["wav","mp3"],"version":1})";

const QByteArray accountJSON =
    R"({"canEnrollSharedStudioMac":false,"canUploadSessionFiles":true,"engineers":[{"id":7,"name":"Ana",)"
    R"("role":"Engineer","studioId":3,"studioName":"Blue Room"}],"ownedStudios":[{"id":3,"name":"Blue Room"}],)"
    R"("user":{"avatarUrl":"https:\/\/cdn.example.com\/a.png","displayName":"Ana Ruiz","email":"ana@example.com",)"
    R"("id":"user-1"}})";

// Holds two sessions. The first carries every optional key and an id of 9007199254740993, which is
// 2^53 + 1 and cannot be held exactly by a double. The second has only the required keys and an
// empty startTime.
const QByteArray sessionsJSON =
    R"({"sessions":[{"artistAvatarUrl":"https:\/\/cdn.example.com\/z.png","artistName":"Zoë","durationHours":2.5,)"
    R"("fileCount":3,"heldForPayment":true,"id":9007199254740993,"prepCounts":{"beats":1,"links":2,)"
    R"("referenceTracks":0},"roomName":"Room A","service":"Mixing","sessionDate":"2024-03-09",)"
    R"("startAt":"2024-03-09T14:00:00Z","startTime":"14:00","status":"live","studioName":"Blue Room"},)"
    R"({"artistName":"Kai","durationHours":1,"fileCount":0,"heldForPayment":false,"id":8,"service":"Tracking",)"
    R"("sessionDate":"2024-03-10","startTime":"","status":"completed","studioName":"Blue Room"}]})";

const QByteArray rosterJSON =
    R"({"engineers":[{"id":7,"name":"Ana","photoUrl":"https:\/\/cdn.example.com\/p.png","role":"Engineer",)"
    R"("studioId":3,"studioName":"Blue Room"}],"studio":{"id":3,"name":"Blue Room"}})";

// fileSize repeats the 2^53 + 1 value, and maxBytes 2147483648 is 2^31, one past the signed 32-bit
// range.
const QByteArray prepareJSON =
    R"({"bucket":"sessions","fileName":"x.wav","fileSize":9007199254740993,"heldForPayment":true,)"
    R"("maxBytes":2147483648,"path":"b\/9\/x.wav","signedUrl":"https:\/\/store.example.com\/upload\/sign?token=abc",)"
    R"("token":"tok"})";

// replayed is the optional key here; optionalFieldsAbsentOrNull removes it or sets it to null.
const QByteArray confirmJSON =
    R"({"file":{"name":"Mix.wav","path":"b\/9\/Mix.wav"},"heldForPayment":false,"replayed":true,"uploaded":true})";

// Works on a copy, so the shared fixtures stay the same for later rows; QByteArray::replace
// changes every occurrence of from, not just the first.
QByteArray replaced(const QByteArray &document, const char *from, const char *to)
{
    QByteArray result = document;
    return result.replace(from, to);
}

using Decoder = std::function<void(const QByteArray &)>;

// Wraps decodeJSON<Record> and drops its result, so rows for different record types fit one column
// type; only whether the call throws matters.
template <typename Record> Decoder decoderOf()
{
    return [](const QByteArray &bytes) {
        decodeJSON<Record>(bytes);
    };
}

// Maps the record names used by the decodeFailures rows to their decoders; the function-local
// static builds the table once, on first use.
const QMap<QString, Decoder> &decoders()
{
    static const QMap<QString, Decoder> map{
        {QStringLiteral("configuration"), decoderOf<MacConfiguration>()},
        {QStringLiteral("account"), decoderOf<CompanionAccountResponse>()},
        {QStringLiteral("intent"), decoderOf<OAuthIntentResponse>()},
        {QStringLiteral("sessions"), decoderOf<EligibleSessionsResponse>()},
        {QStringLiteral("roster"), decoderOf<StudioRosterResponse>()},
        {QStringLiteral("prepare"), decoderOf<PrepareUploadResponse>()},
        {QStringLiteral("confirm"), decoderOf<ConfirmUploadResponse>()},
        {QStringLiteral("error"), decoderOf<APIErrorPayload>()},
    };
    return map;
}

// Sets only the three fields the scheduleSummary rows vary; every other field keeps the
// EligibleSession default.
EligibleSession sessionAt(const QString &date, const QString &startTime, std::optional<QString> room)
{
    EligibleSession session;
    session.sessionDate = date;
    session.startTime = startTime;
    session.roomName = std::move(room);
    return session;
}

// Puts ICU's default zone back when a test has moved it.
class DefaultTimeZone {
public:
    // createDefault returns a copy the caller owns, and adoptDefault takes ownership of the zone
    // it is given. The new zone here, and the saved copy in the destructor, each pass to ICU with
    // nothing left to delete.
    explicit DefaultTimeZone(const char *id) : m_saved(icu::TimeZone::createDefault())
    {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    }
    ~DefaultTimeZone() { icu::TimeZone::adoptDefault(m_saved); }
    // Copying is deleted because two guards sharing one saved pointer would each hand it to ICU.
    DefaultTimeZone(const DefaultTimeZone &) = delete;
    DefaultTimeZone &operator=(const DefaultTimeZone &) = delete;

private:
    // Owned by this guard from construction until the destructor passes it back to ICU.
    icu::TimeZone *m_saved;
};

} // namespace

// QTest runs the slots in declaration order; each _data slot fills the rows its namesake reads
// with QFETCH.
class TestServiceRecords : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a fixture with a lambda that decodes it as its record and re-encodes it; the
    // std::function column lets different record types share one test body.
    void validDocumentsDecodeAndEncodeUnchanged_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<std::function<QByteArray(QByteArray)>>("roundTrip");
        QTest::newRow("configuration")
            << configurationJSON
            << std::function([](QByteArray bytes) { return encoded(decodeJSON<MacConfiguration>(bytes)); });
        QTest::newRow("account") << accountJSON << std::function([](QByteArray bytes) {
            return encoded(decodeJSON<CompanionAccountResponse>(bytes));
        });
        QTest::newRow("sessions") << sessionsJSON << std::function([](QByteArray bytes) {
            return encoded(decodeJSON<EligibleSessionsResponse>(bytes));
        });
        QTest::newRow("roster") << rosterJSON << std::function([](QByteArray bytes) {
            return encoded(decodeJSON<StudioRosterResponse>(bytes));
        });
        QTest::newRow("prepare") << prepareJSON << std::function([](QByteArray bytes) {
            return encoded(decodeJSON<PrepareUploadResponse>(bytes));
        });
        QTest::newRow("confirm") << confirmJSON << std::function([](QByteArray bytes) {
            return encoded(decodeJSON<ConfirmUploadResponse>(bytes));
        });
    }

    void validDocumentsDecodeAndEncodeUnchanged()
    {
        QFETCH(QByteArray, document);
        QFETCH(std::function<QByteArray(QByteArray)>, roundTrip);
        // Equal bytes show that no key is dropped, added, renamed or reordered and that no value
        // changes form, the large integers and escaped slashes included.
        QCOMPARE(roundTrip(document), document);
    }

    void decodedValuesAreExact()
    {
        const auto configuration = decodeJSON<MacConfiguration>(configurationJSON);
        // A double nearest to 2^53 + 1 is 2^53 itself, so an exact match shows the value never
        // passed through a double.
        QCOMPARE(configuration.maxWavBytes, 9007199254740993LL);
        // The providers keep the order the document writes them in, apple then google.
        QCOMPARE(configuration.oauthProviders,
                 (QList<OAuthProvider>{OAuthProvider::apple, OAuthProvider::google}));
        // JSON parsing undoes the '\/' escapes in the fixture, so the URL parses with its host.
        QCOMPARE(configuration.supabaseUrl.host(), QStringLiteral("auth.example.com"));

        const auto sessions = decodeJSON<EligibleSessionsResponse>(sessionsJSON).sessions;
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions[0].id, 9007199254740993LL);
        QCOMPARE(sessions[0].durationHours, 2.5);
        QCOMPARE(sessions[0].status, EligibleSession::Status::live);
        // The trailing Z makes startAt a UTC time, equal to 14:00 UTC on the session date.
        QCOMPARE(sessions[0].startAt, QDateTime(QDate(2024, 3, 9), QTime(14, 0), Qt::UTC));
        // The braces list beats, reference tracks and links in that order, matching the JSON's 1,
        // 0 and 2.
        QCOMPARE(sessions[0].prepCounts, (EligibleSession::PrepCounts{1, 0, 2}));
        // Absent optionals are left out: the ten required keys only, never a null.
        QCOMPARE(sessions[1].toJson().size(), 10);

        QCOMPARE(decodeJSON<PrepareUploadResponse>(prepareJSON).fileSize, 9007199254740993LL);
    }

    // Each row holds a document one change away from a fixture, so that single change is what must
    // make the decode throw.
    void decodeFailures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("document");
        // The record is stored by name and looked up in decoders() when the row runs.
        const auto row = [](const char *name, const char *record, const QByteArray &document) {
            QTest::newRow(name) << QString::fromLatin1(record) << document;
        };
        const QByteArray &c = configurationJSON;
        row("config: unknown provider", "configuration", replaced(c, R"("apple")", R"("github")"));
        row("config: provider not a string", "configuration", replaced(c, R"("apple")", "1"));
        row("config: no maxOtherBytes", "configuration", replaced(c, R"("maxOtherBytes":524288000,)", ""));
        row("config: url that does not parse", "configuration",
            replaced(c, R"("https:\/\/auth.example.com")", R"("https:\/\/auth example.com")"));
        row("config: empty url", "configuration", replaced(c, R"("https:\/\/auth.example.com")", R"("")"));
        row("config: fraction where int", "configuration", replaced(c, R"("version":1)", R"("version":1.5)"));
        // 9223372036854775808 is 2^63, one past the largest qint64, so the decode must refuse it
        // rather than wrap or round it.
        row("config: int64 overflow", "configuration",
            replaced(c, "9007199254740993", "9223372036854775808"));
        row("config: extension not a string", "configuration", replaced(c, R"("mp3")", "3"));
        // A null in a required string is refused, while the optional keys in
        // optionalFieldsAbsentOrNull read null as absent.
        row("config: null key", "configuration", replaced(c, R"("anon-key")", "null"));
        // The byte limits are sizes, so a negative value fails for both of them.
        row("config: negative maxWavBytes", "configuration", replaced(c, "9007199254740993", "-1"));
        row("config: negative maxOtherBytes", "configuration", replaced(c, "524288000", "-524288000"));

        const QByteArray &a = accountJSON;
        row("account: user without displayName", "account", replaced(a, R"("displayName":"Ana Ruiz",)", ""));
        row("account: no canEnrollSharedStudioMac", "account",
            replaced(a, R"("canEnrollSharedStudioMac":false,)", ""));
        // The old array moves under the unknown key x, which decoding ignores, so the document
        // stays valid JSON and only the null is new.
        row("account: null engineers", "account",
            replaced(a, R"("engineers":[)", R"("engineers":null,"x":[)"));
        row("account: boolean as string", "account",
            replaced(a, R"("canUploadSessionFiles":true)", R"("canUploadSessionFiles":"true")"));
        // Integer fields refuse a fraction rather than cutting 7.25 down to 7.
        row("account: engineer id with fraction", "account", replaced(a, R"("id":7)", R"("id":7.25)"));
        // Written whole, since there is no intent fixture to derive from; it has a status but no
        // state.
        row("intent: no state", "intent", R"({"status":"ok"})");

        const QByteArray &s = sessionsJSON;
        // Status words match case-sensitively, so Live is refused just as cancelled is.
        row("session: status in capitals", "sessions", replaced(s, R"("live")", R"("Live")"));
        row("session: unknown status", "sessions", replaced(s, R"("completed")", R"("cancelled")"));
        row("session: no sessionDate", "sessions", replaced(s, R"("sessionDate":"2024-03-10",)", ""));
        row("session: avatar not a URL", "sessions",
            replaced(s, R"("https:\/\/cdn.example.com\/z.png")", R"("https:\/\/cdn example")"));
        row("session: startAt not ISO 8601", "sessions",
            replaced(s, R"("2024-03-09T14:00:00Z")", R"("2024-03-09 14:00")"));
        // startAt takes whole seconds only; the .500 fraction alone makes this row fail.
        row("session: startAt with fractional seconds", "sessions",
            replaced(s, R"("2024-03-09T14:00:00Z")", R"("2024-03-09T14:00:00.500Z")"));
        row("session: prepCounts without links", "sessions", replaced(s, R"("links":2,)", ""));
        // The fraction replaces the first session's id, the one holding 2^53 + 1.
        row("session: id with fraction", "sessions", replaced(s, "9007199254740993", "8.5"));
        row("session: fileCount as string", "sessions",
            replaced(s, R"("fileCount":3)", R"("fileCount":"3")"));
        row("session: durationHours as string", "sessions",
            replaced(s, R"("durationHours":2.5)", R"("durationHours":"2.5")"));
        row("session: negative fileCount", "sessions", replaced(s, R"("fileCount":3)", R"("fileCount":-1)"));
        row("session: negative beats", "sessions", replaced(s, R"("beats":1)", R"("beats":-1)"));
        row("session: negative referenceTracks", "sessions",
            replaced(s, R"("referenceTracks":0)", R"("referenceTracks":-2)"));
        row("session: negative links", "sessions", replaced(s, R"("links":2)", R"("links":-1)"));
        row("session: negative durationHours", "sessions",
            replaced(s, R"("durationHours":2.5)", R"("durationHours":-0.5)"));
        // heldForPayment is required, so a null is refused rather than read as false.
        row("session: null heldForPayment", "sessions",
            replaced(s, R"("heldForPayment":true)", R"("heldForPayment":null)"));
        // A null list fails, and so does a list whose element is a number rather than an object.
        row("sessions: null list", "sessions", R"({"sessions":null})");
        row("sessions: element not an object", "sessions", R"({"sessions":[1]})");

        // The leading comma goes with the studio key, so what remains is still valid JSON.
        row("roster: no studio", "roster",
            replaced(rosterJSON, R"(,"studio":{"id":3,"name":"Blue Room"})", ""));
        row("roster: studio without name", "roster",
            replaced(rosterJSON, R"({"id":3,"name":"Blue Room"})", R"({"id":3})"));

        // Makes one row per required key: the fixture is parsed, the key is removed and the object
        // is re-encoded, so each row lacks exactly that key; addRow puts the key into the row
        // name.
        for (const char *key :
             {"bucket", "fileName", "fileSize", "heldForPayment", "maxBytes", "path", "signedUrl", "token"}) {
            QJsonObject object = parseJSONObject(prepareJSON);
            object.remove(QString::fromLatin1(key));
            QTest::addRow("prepare: no %s", key)
                << QStringLiteral("prepare") << makeJSONEncoder().encode(object);
        }
        row("prepare: negative fileSize", "prepare", replaced(prepareJSON, "9007199254740993", "-1"));
        row("prepare: negative maxBytes", "prepare", replaced(prepareJSON, "2147483648", "-2147483648"));
        // The comma before uploaded goes too, because uploaded is the last key in the object.
        row("confirm: no uploaded", "confirm", replaced(confirmJSON, R"(,"uploaded":true)", ""));
        row("confirm: no heldForPayment", "confirm", replaced(confirmJSON, R"("heldForPayment":false,)", ""));
        row("confirm: no file", "confirm",
            replaced(confirmJSON, R"("file":{"name":"Mix.wav","path":"b\/9\/Mix.wav"},)", ""));
        row("confirm: file without path", "confirm", replaced(confirmJSON, R"(,"path":"b\/9\/Mix.wav")", ""));
        // Booleans refuse 1, just as the account rows show them refusing "true".
        row("confirm: replayed as number", "confirm",
            replaced(confirmJSON, R"("replayed":true)", R"("replayed":1)"));
        row("error: message not a string", "error", R"({"error":5})");
        // A bare JSON string is refused because the payload must be an object.
        row("error: not an object", "error", R"("Server error")");
    }

    void decodeFailures()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, document);
        // Checking the name first makes a misspelt record fail here with its cause, rather than at
        // a call to an empty std::function.
        QVERIFY(decoders().contains(record));
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, decoders().value(record)(document));
    }

    void longDatesAndTimesLoadAndShowShortened_data()
    {
        // Each field's texts in the two sessions of the fixture, and the schedule each session
        // shows with "%1" for the field's text cut short.
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("firstShown");
        QTest::addColumn<QString>("secondShown");
        // In the sessionDate row the first session still shows its 14:00 start and Room A. The
        // second has an empty start time and no room, so its date text stands alone.
        QTest::newRow("sessionDate") << QByteArray("sessionDate") << QByteArray("2024-03-09")
                                     << QByteArray("2024-03-10") << "%1 · 14:00 · Room A"
                                     << "%1";
        // The second session's startTime is empty in the fixture, so its search text is the key
        // followed by empty quotes.
        QTest::newRow("startTime") << QByteArray("startTime") << QByteArray("14:00") << QByteArray()
                                   << "Mar 9, 2024 · %1 · Room A"
                                   << "Mar 10, 2024 · %1";
    }

    // A date or time text longer than any date is kept, never parsed, and shown cut short: one
    // such session costs neither the list nor the time to show it.
    void longDatesAndTimesLoadAndShowShortened()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, firstShown);
        QFETCH(QString, secondShown);
        // Returns a reference to the field this row targets, so one lambda reads the decoded
        // sessions and, further down, writes into a fresh one.
        const auto text = [&key](EligibleSession &session) -> QString & {
            return key == "sessionDate" ? session.sessionDate : session.startTime;
        };
        const QLocale english(QStringLiteral("en_US"));
        // keyPart is the key with its quotes and colon, as in "sessionDate":", so each replacement
        // swaps only that field's value.
        const QByteArray keyPart = '"' + key + "\":\"";
        QByteArray document = sessionsJSON;
        // These checks fail if the fixture no longer holds both values, which would otherwise
        // leave the replacements below changing nothing.
        QVERIFY(document.contains(keyPart + first + '"'));
        QVERIFY(document.contains(keyPart + second + '"'));
        // Six letters ten times plus five letters makes 65 characters; the next line shows this is
        // one more than JSONValue::dateTextLimit, so the limit is 64.
        const QString sixtyFive = QStringLiteral("Friday").repeated(10) + QStringLiteral("night");
        QCOMPARE(sixtyFive.size(), JSONValue::dateTextLimit + 1);
        // The second value is 20,000,000 digits, far past the limit, to show that loading still
        // keeps it whole.
        document.replace(keyPart + first + '"', keyPart + sixtyFive.toUtf8() + '"')
            .replace(keyPart + second + '"', keyPart + QByteArray(20'000'000, '2') + '"');

        QList<EligibleSession> sessions = decodeJSON<EligibleSessionsResponse>(document).sessions;
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(text(sessions[0]), sixtyFive);
        QCOMPARE(text(sessions[1]).size(), 20'000'000);
        // A text over the limit shows its first 63 characters plus an ellipsis, 64 in all, in
        // place of the field.
        QCOMPARE(sessions[0].scheduleSummary(english),
                 firstShown.arg(sixtyFive.left(JSONValue::dateTextLimit - 1) + u'…'));

        // Only the formatting is timed: reading 20 MB of JSON costs what it costs on a loaded
        // machine, while formatting such a text without the bound takes minutes.
        QElapsedTimer elapsed;
        elapsed.start();
        const QString formatted = sessions[1].scheduleSummary(english);
        const qint64 formatting = elapsed.elapsed();
        QCOMPARE(formatted, secondShown.arg(QString(JSONValue::dateTextLimit - 1, u'2') + u'…'));
        // 1500 ms is the ceiling, and the failure message reports the milliseconds measured.
        QVERIFY2(formatting < 1500, qPrintable(QString::number(formatting)));

        // Up to the bound a text is shown whole; a pair of surrogates is never cut in two.
        EligibleSession alone;
        // Exactly 64 characters sits at the limit, not over it, so the text comes back unchanged;
        // the fresh session has no other parts to join it.
        const QString words = QStringLiteral("w").repeated(JSONValue::dateTextLimit);
        text(alone) = words;
        QCOMPARE(alone.scheduleSummary(english), words);
        // 62 letters plus two notes, each note a surrogate pair of two UTF-16 units, make 66
        // units. A cut at 63 would split the first note, so the shown text keeps 62 letters and
        // adds the ellipsis.
        const QString notes =
            QStringLiteral("w").repeated(JSONValue::dateTextLimit - 2) + QStringLiteral("🎵🎵");
        text(alone) = notes;
        QCOMPARE(alone.scheduleSummary(english), notes.left(JSONValue::dateTextLimit - 2) + u'…');
    }

    // Optional keys decode the same whether absent or null, while an empty list stays a present,
    // empty list that differs from nullopt.
    void optionalFieldsAbsentOrNull()
    {
        const auto without = decodeJSON<MacConfiguration>(
            replaced(configurationJSON, R"("oauthProviders":["apple","google"],)", ""));
        QCOMPARE(without.oauthProviders, std::nullopt);
        // An absent optional is left out on encode, not written as null.
        QVERIFY(!without.toJson().contains(QStringLiteral("oauthProviders")));
        const auto null =
            decodeJSON<MacConfiguration>(replaced(configurationJSON, R"(["apple","google"])", "null"));
        QCOMPARE(null.oauthProviders, std::nullopt);
        const auto empty =
            decodeJSON<MacConfiguration>(replaced(configurationJSON, R"(["apple","google"])", "[]"));
        QCOMPARE(empty.oauthProviders, QList<OAuthProvider>());

        // Empty lists and an empty displayName are accepted and a null avatarUrl reads as nullopt;
        // the failure rows show that a missing required key is what fails.
        const auto account = decodeJSON<CompanionAccountResponse>(
            R"({"canEnrollSharedStudioMac":true,"canUploadSessionFiles":false,"engineers":[],"ownedStudios":[],)"
            R"("user":{"avatarUrl":null,"displayName":"","email":"e@x.com","id":"u"}})");
        QCOMPARE(account.user.avatarUrl, std::nullopt);
        QVERIFY(account.engineers.isEmpty() && account.ownedStudios.isEmpty());

        QByteArray nulls = sessionsJSON;
        // Swapping the whole prepCounts object for null keeps the JSON valid, and the first
        // session's four optional fields all turn null at once.
        nulls.replace(R"("https:\/\/cdn.example.com\/z.png")", "null")
            .replace(R"({"beats":1,"links":2,"referenceTracks":0})", "null")
            .replace(R"("Room A")", "null")
            .replace(R"("2024-03-09T14:00:00Z")", "null");
        const EligibleSession session = decodeJSON<EligibleSessionsResponse>(nulls).sessions[0];
        QCOMPARE(session.artistAvatarUrl, std::nullopt);
        QCOMPARE(session.prepCounts, std::nullopt);
        QCOMPARE(session.roomName, std::nullopt);
        QCOMPARE(session.startAt, std::nullopt);

        const auto notReplayed =
            decodeJSON<ConfirmUploadResponse>(replaced(confirmJSON, R"("replayed":true,)", ""));
        QCOMPARE(notReplayed.replayed, std::nullopt);
        const auto nullReplayed =
            decodeJSON<ConfirmUploadResponse>(replaced(confirmJSON, "true,\"uploaded", "null,\"uploaded"));
        QCOMPARE(nullReplayed.replayed, std::nullopt);
        // Nulling the optional leaves the required flag beside it read as before.
        QVERIFY(nullReplayed.uploaded);
    }

    void unknownKeysAreIgnored()
    {
        // The extra key holds nested values, so the decoder must skip a whole subtree, not just a
        // scalar.
        const QByteArray extra = R"("future":{"nested":[1,null]},)";
        const auto sessions = decodeJSON<EligibleSessionsResponse>(
            replaced(sessionsJSON, R"({"artistName")", "{" + extra + R"("artistName")"));
        QCOMPARE(sessions.sessions, decodeJSON<EligibleSessionsResponse>(sessionsJSON).sessions);
        // mid(1) drops the fixture's opening brace so the extra key goes first; re-encoding must
        // drop it again and give back the fixture.
        QCOMPARE(encoded(decodeJSON<MacConfiguration>("{" + extra + configurationJSON.mid(1))),
                 configurationJSON);
        QCOMPARE(encoded(decodeJSON<ConfirmUploadResponse>("{" + extra + confirmJSON.mid(1))), confirmJSON);
    }

    // Both keys of the error payload are optional strings: null and absent both read as nullopt,
    // and other keys such as detail are ignored.
    void errorPayload_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<std::optional<QString>>("code");
        using S = std::optional<QString>;
        QTest::newRow("both") << QByteArray(R"({"code":"E1","error":"No access","detail":{}})")
                              << S("No access") << S("E1");
        QTest::newRow("code only") << QByteArray(R"({"code":"E1"})") << S() << S("E1");
        QTest::newRow("nulls") << QByteArray(R"({"code":null,"error":null})") << S() << S();
        QTest::newRow("empty object") << QByteArray("{}") << S() << S();
    }

    void errorPayload()
    {
        QFETCH(QByteArray, document);
        QFETCH(std::optional<QString>, error);
        QFETCH(std::optional<QString>, code);
        const auto payload = decodeJSON<APIErrorPayload>(document);
        QCOMPARE(payload.error, error);
        QCOMPARE(payload.code, code);
    }

    // Request bodies are compared as exact bytes, which fixes their key names, the snake_case of
    // the session request and the omission of unset optionals.
    void requestBodiesAreExact()
    {
        // The fields in order are kind, provider, mode, role and nativeTarget; the role
        // studioOwner is written as studio_owner.
        const OAuthIntentRequest intent{QStringLiteral("oauth"), OAuthProvider::apple,
                                        QStringLiteral("native"), MacOAuthRole::studioOwner,
                                        QStringLiteral("mac")};
        QCOMPARE(
            encoded(intent),
            QByteArray(
                R"({"kind":"oauth","mode":"native","nativeTarget":"mac","provider":"apple","role":"studio_owner"})"));

        // The third field, providerRefreshToken, starts unset and its key is left out; setting it
        // below adds provider_refresh_token in its sorted place.
        MacOAuthSessionRequest session{QStringLiteral("at/1"), QStringLiteral("rt"), std::nullopt,
                                       QStringLiteral("st")};
        QCOMPARE(encoded(session),
                 QByteArray(R"({"access_token":"at\/1","auth_state":"st","refresh_token":"rt"})"));
        session.providerRefreshToken = QStringLiteral("pr");
        QCOMPARE(
            encoded(session),
            QByteArray(
                R"({"access_token":"at\/1","auth_state":"st","provider_refresh_token":"pr","refresh_token":"rt"})"));

        // The booking id keeps every digit of 2^53 + 1 on encode too.
        QCOMPARE(encoded(PrepareUploadRequest{9007199254740993LL, QStringLiteral("Mix 1.wav"), 1048576}),
                 QByteArray(R"({"bookingId":9007199254740993,"fileName":"Mix 1.wav","fileSize":1048576})"));
        // The encoder writes the slashes in the path as \/.
        QCOMPARE(
            encoded(ConfirmUploadRequest{42, QStringLiteral("b/42/x.wav"), QStringLiteral("x.wav"),
                                         QStringLiteral("Mix 1.wav"), 10}),
            QByteArray(
                R"({"bookingId":42,"fileName":"x.wav","fileSize":10,"originalFileName":"Mix 1.wav","path":"b\/42\/x.wav"})"));
    }

    // Raw values match only the exact service spelling: studio_owner parses, but studioOwner and
    // Google do not. allOAuthProviders lists google before apple, the reverse of the configuration
    // fixture.
    void vocabularies()
    {
        QCOMPARE(macOAuthRoleFromRaw(QStringLiteral("studio_owner")), MacOAuthRole::studioOwner);
        QCOMPARE(macOAuthRoleFromRaw(QStringLiteral("studioOwner")), std::nullopt);
        QCOMPARE(oauthProviderFromRaw(QStringLiteral("Google")), std::nullopt);
        QCOMPARE(allOAuthProviders(), (QList<OAuthProvider>{OAuthProvider::google, OAuthProvider::apple}));
    }

    // A user with no avatar and one with an empty QUrl differ in both == and qHash, so the
    // presence of the optional counts even when the URL is empty.
    void companionUserAvatarCounts()
    {
        const CompanionUser without{QStringLiteral("u"), QStringLiteral("e"), QStringLiteral("n"),
                                    std::nullopt};
        CompanionUser withEmpty = without;
        withEmpty.avatarUrl = QUrl();
        QVERIFY(!(without == withEmpty));
        QVERIFY(qHash(without) != qHash(withEmpty));
    }

    // Counts are joined with " · ", beats first and delivered files last, in singular or plural
    // form, and digits are never grouped. Zeros and negatives are left out, prep counts that leave
    // nothing give No attachments, and no prep with no files gives no summary at all.
    void attachmentSummary_data()
    {
        QTest::addColumn<std::optional<EligibleSession::PrepCounts>>("prep");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<std::optional<QString>>("expected");
        using P = std::optional<EligibleSession::PrepCounts>;
        using S = std::optional<QString>;
        QTest::newRow("one beat, two links") << P({1, 0, 2}) << qint64(0) << S("1 beat · 2 links");
        QTest::newRow("order beats, references, files")
            << P({2, 1, 0}) << qint64(1) << S("2 beats · 1 reference track · 1 delivered file");
        QTest::newRow("no prep, three files") << P() << qint64(3) << S("3 delivered files");
        QTest::newRow("no prep, no files") << P() << qint64(0) << S();
        QTest::newRow("all zero") << P({0, 0, 0}) << qint64(0) << S("No attachments");
        QTest::newRow("no grouping") << P({1000, 0, 0}) << qint64(0) << S("1000 beats");
        QTest::newRow("negatives left out") << P({-1, 0, 0}) << qint64(-2) << S("No attachments");
    }

    void attachmentSummary()
    {
        QFETCH(std::optional<EligibleSession::PrepCounts>, prep);
        QFETCH(qint64, files);
        QFETCH(std::optional<QString>, expected);
        EligibleSession session;
        session.prepCounts = prep;
        session.fileCount = files;
        QCOMPARE(session.attachmentSummary(), expected);
    }

    // Date, start time and room are joined with " · ", and empty parts and an empty room are left
    // out. Only a valid yyyy-MM-dd date is formatted for the locale, and other text is shown as
    // written. Nothing is trimmed, so a one-space start time still adds a part: "Mar 9, 2024 · "
    // plus " ".
    void scheduleSummary_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("start");
        QTest::addColumn<std::optional<QString>>("room");
        QTest::addColumn<QString>("expected");
        using S = std::optional<QString>;
        QTest::newRow("date and time") << "en_US"
                                       << "2024-03-09"
                                       << "14:00" << S() << "Mar 9, 2024 · 14:00";
        QTest::newRow("empty room") << "en_US"
                                    << "2024-03-09"
                                    << "14:00" << S("") << "Mar 9, 2024 · 14:00";
        QTest::newRow("room") << "en_US"
                              << "2024-03-09"
                              << "14:00" << S("Room A") << "Mar 9, 2024 · 14:00 · Room A";
        QTest::newRow("date alone") << "en_US"
                                    << "2024-03-09"
                                    << "" << S() << "Mar 9, 2024";
        QTest::newRow("nothing") << "en_US"
                                 << ""
                                 << "" << S() << "";
        QTest::newRow("not trimmed") << "en_US"
                                     << "2024-03-09"
                                     << " " << S() << "Mar 9, 2024 ·  ";
        QTest::newRow("words shown as written") << "en_US"
                                                << "next Tuesday"
                                                << "14:00" << S() << "next Tuesday · 14:00";
        QTest::newRow("day/month/year shown as written") << "en_US"
                                                         << "09/03/2024"
                                                         << "" << S() << "09/03/2024";
        QTest::newRow("impossible day shown as written") << "en_US"
                                                         << "2024-02-30"
                                                         << "" << S() << "2024-02-30";
        QTest::newRow("trailing text shown as written") << "en_US"
                                                        << "2024-03-09T10:00"
                                                        << "" << S() << "2024-03-09T10:00";
        QTest::newRow("locale order") << "en_GB"
                                      << "2024-03-09"
                                      << "" << S() << "9 Mar 2024";
        QTest::newRow("locale digits") << "de_DE"
                                       << "2024-03-09"
                                       << "" << S() << "09.03.2024";
    }

    void scheduleSummary()
    {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, start);
        QFETCH(std::optional<QString>, room);
        QFETCH(QString, expected);
        QCOMPARE(sessionAt(date, start, room).scheduleSummary(QLocale(locale)), expected);
    }

    // Los Angeles lies behind GMT and Kiritimati 14 hours ahead of it, so a date pinned to
    // midnight in one zone and shown in the other would land a day off; both rows expect Mar 9.
    void sessionDateIsTheDayWrittenInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("west of GMT") << QByteArray("America/Los_Angeles");
        QTest::newRow("far east of GMT") << QByteArray("Pacific/Kiritimati");
    }

    void sessionDateIsTheDayWrittenInEveryZone()
    {
        QFETCH(QByteArray, zone);
        // The guard moves ICU's default zone for this row only and restores it when the scope
        // ends, so later tests see the usual zone.
        const DefaultTimeZone moved(zone.constData());
        QCOMPARE(formattedSessionDate(QStringLiteral("2024-03-09"), QLocale(QStringLiteral("en_US"))),
                 QStringLiteral("Mar 9, 2024"));
    }
};

// Creates a QCoreApplication, which these records need in place of a GUI application, and runs
// every slot.
QTEST_GUILESS_MAIN(TestServiceRecords)
#include "TestServiceRecords.moc"
