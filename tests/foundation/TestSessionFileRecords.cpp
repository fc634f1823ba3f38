/*
 * Checks the records of a session's file listing and the helpers around them. SessionFilesResponse
 * must round-trip its fixture byte for byte, keep time texts unparsed and refuse malformed
 * variants. SessionFile, SessionPrepItem, ByteCountFormatter, sessionWebURL,
 * SessionFilesDestination and SessionAudioPreviewLink are each tested on the values they derive.
 * Documents come from filesJSON through replaced, and fileWith and prepItem build records with
 * only the fields a row varies. Preview-link expiry is judged against a ManualClock fixed at now,
 * so the time rows give the same result on every run.
 */
#include "foundation/base/ByteCountFormatter.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/api/SessionAudioPreviewLink.h"
#include "foundation/api/SessionFilesDestination.h"
#include "foundation/api/SessionFilesResponse.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "support/ManualClock.h"

#include <QSet>
#include <QTest>

#include <limits>

using namespace velbrook;

namespace {

// Written the way the shared encoder writes it: decoding and re-encoding give the same bytes.
const QByteArray filesJSON =
    R"({"checkedAt":"2026-03-14T12:00:00.123Z","files":[{"artistAccess":"waiting_for_payment","canPreview":false,)"
    R"("format":"wav","id":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","name":"Mix 1.wav",)"
    R"("size":9007199254740993,"uploadedAt":"2026-03-14T11:59:00Z"},{"artistAccess":"artist_not_linked",)"
    R"("format":"zip","id":"f2","name":"Stems.zip","size":0}],"prep":[{"canPreview":true,"format":"mp3","id":12,)"
    R"("kind":"file","name":"beat.mp3","size":4800000},{"id":13,"kind":"link","name":"Reference","source":"YouTube",)"
    R"("url":"https:\/\/www.youtube.com\/watch?v=abc"}],"session":{"artistName":"Kai","durationHours":1,)"
    R"("fileCount":2,"heldForPayment":true,"id":42,"service":"Mixing","sessionDate":"2024-03-09",)"
    R"("startTime":"14:00","status":"live","studioName":"Blue Room"}})";

// Edits a copy of filesJSON; QByteArray::replace changes every occurrence of from, not only the
// first.
QByteArray replaced(const char *from, const char *to)
{
    return QByteArray(filesJSON).replace(from, to);
}

// Sets only the two fields that decide a file's symbol and whether it previews.
SessionFile fileWith(const QString &format, std::optional<bool> canPreview)
{
    SessionFile file;
    file.format = format;
    file.canPreview = canPreview;
    return file;
}

// The id is fixed at 7, which is why fallback names read Session prep 7.
SessionPrepItem prepItem(SessionPrepItem::Kind kind, const QString &name, std::optional<QString> format)
{
    SessionPrepItem item;
    item.id = 7;
    item.kind = kind;
    item.name = name;
    item.format = std::move(format);
    return item;
}

// The fixed instant for the preview-link rows, 12:00 UTC on the day the fixture's times fall on.
const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

} // namespace

class TestSessionFileRecords : public QObject {
    Q_OBJECT

private slots:
    // The first file keeps 2^53 + 1 exactly. The second lacks uploadedAt and canPreview, which
    // read as nullopt and, given the exact byte match, stay out of the re-encoding. The link prep
    // item has no size.
    void responseDecodesAndEncodesUnchanged()
    {
        const auto response = decodeJSON<SessionFilesResponse>(filesJSON);
        QCOMPARE(makeJSONEncoder().encode(response.toJson()), filesJSON);
        QCOMPARE(response.files[0].size, 9007199254740993LL);
        QCOMPARE(response.files[0].artistAccess, SessionFile::ArtistAccess::waitingForPayment);
        QCOMPARE(response.files[1].uploadedAt, std::nullopt);
        QCOMPARE(response.files[1].canPreview, std::nullopt);
        // checkedAt has a fractional second and is kept as the written text.
        QCOMPARE(response.checkedAt, QStringLiteral("2026-03-14T12:00:00.123Z"));
        QCOMPARE(response.prep->at(1).size, std::nullopt);
        QCOMPARE(response.session.id, 42);
    }

    void timesAreKeptAsText()
    {
        const auto response =
            decodeJSON<SessionFilesResponse>(replaced(R"("2026-03-14T11:59:00Z")", R"("yesterday")"));
        // uploadedAt is text, so a word that is no time at all still decodes.
        QCOMPARE(response.files[0].uploadedAt, QStringLiteral("yesterday"));

        // Longer than any time: kept all the same, and read as a time that does not parse.
        const QString longTime(20'000'000, u'1');
        // checkedAt gets the 20,000,000-digit text and uploadedAt its first 65 digits, one past
        // the 64 of JSONValue::dateTextLimit; both load unchanged.
        const auto lengthy = decodeJSON<SessionFilesResponse>(
            replaced(R"("2026-03-14T12:00:00.123Z")", ('"' + longTime + '"').toUtf8().constData())
                .replace(R"("2026-03-14T11:59:00Z")", ('"' + longTime.left(65) + '"').toUtf8()));
        QCOMPARE(lengthy.checkedAt, longTime);
        QCOMPARE(lengthy.files[0].uploadedAt, longTime.left(65));
        // Parsing the long text, even with fractions allowed, gives nullopt rather than a time.
        QCOMPARE(JSONValue::parseTimestamp(lengthy.checkedAt, JSONValue::Fraction::allowed), std::nullopt);
    }

    // prep is optional: absent and null both read as nullopt and compare equal, an empty list
    // stays distinct, and a nullopt prep is left out of the encoded object.
    void prepAbsentNullAndEmpty()
    {
        const QByteArray prep =
            R"("prep":[{"canPreview":true,"format":"mp3","id":12,"kind":"file","name":"beat.mp3","size":4800000},)"
            R"({"id":13,"kind":"link","name":"Reference","source":"YouTube","url":"https:\/\/www.youtube.com\/watch?v=abc"}],)";
        // Fails if the fragment no longer matches the fixture, which would otherwise leave the
        // three replacements changing nothing.
        QVERIFY(filesJSON.contains(prep));
        const auto absent = decodeJSON<SessionFilesResponse>(QByteArray(filesJSON).replace(prep, ""));
        const auto null =
            decodeJSON<SessionFilesResponse>(QByteArray(filesJSON).replace(prep, R"("prep":null,)"));
        const auto empty =
            decodeJSON<SessionFilesResponse>(QByteArray(filesJSON).replace(prep, R"("prep":[],)"));
        QCOMPARE(absent.prep, std::nullopt);
        QCOMPARE(null.prep, std::nullopt);
        QCOMPARE(empty.prep, QList<SessionPrepItem>());
        QVERIFY(absent == null);
        QVERIFY(!(absent == empty));
        QVERIFY(!absent.toJson().contains(QStringLiteral("prep")));
    }

    // The thumbnail object goes into the second file, and the decoded response must still equal
    // the plain fixture.
    void unknownKeysAreIgnored()
    {
        const auto extended = decodeJSON<SessionFilesResponse>(
            replaced(R"("format":"zip",)", R"("format":"zip","thumbnail":{"w":1},)"));
        QVERIFY(extended == decodeJSON<SessionFilesResponse>(filesJSON));
    }

    // Each row breaks one rule of the response, and decodeFailures expects JSONDecodingError for
    // every row.
    void decodeFailures_data()
    {
        QTest::addColumn<QByteArray>("document");
        // Access words match case-sensitively, as session status words do.
        QTest::newRow("access in capitals") << replaced(R"("artist_not_linked")", R"("Artist_not_linked")");
        QTest::newRow("access unknown") << replaced(R"("artist_not_linked")", R"("revoked")");
        QTest::newRow("kind unknown") << replaced(R"("kind":"link")", R"("kind":"video")");
        QTest::newRow("file without size")
            << replaced(R"("name":"Stems.zip","size":0)", R"("name":"Stems.zip")");
        QTest::newRow("size with fraction") << replaced(R"("size":0)", R"("size":0.5)");
        // 18446744073709551616 is 2^64, beyond any 64-bit integer.
        QTest::newRow("size above 64 bits") << replaced("9007199254740993", "18446744073709551616");
        QTest::newRow("negative file size") << replaced(R"("size":0)", R"("size":-1)");
        QTest::newRow("negative prep size") << replaced(R"("size":4800000)", R"("size":-4800000)");
        // Prep ids are numbers while file ids are strings, so "13" is refused here.
        QTest::newRow("prep id as string") << replaced(R"("id":13)", R"("id":"13")");
        QTest::newRow("prep url not a URL")
            << replaced(R"("https:\/\/www.youtube.com\/watch?v=abc")", R"("https:\/\/you tube")");
        QTest::newRow("canPreview as string") << replaced(R"("canPreview":true)", R"("canPreview":"true")");
        QTest::newRow("null file id") << replaced(R"("id":"f2")", R"("id":null)");
        QTest::newRow("no checkedAt") << replaced(R"("checkedAt":"2026-03-14T12:00:00.123Z",)", "");
        // The original list moves under the unknown key x, so the document stays valid JSON and
        // only the null is new.
        QTest::newRow("files null") << replaced(R"("files":[)", R"("files":null,"x":[)");
        // An invalid status in the nested session fails the whole response.
        QTest::newRow("session status unknown") << replaced(R"("status":"live")", R"("status":"paused")");
    }

    void decodeFailures()
    {
        QFETCH(QByteArray, document);
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, decodeJSON<SessionFilesResponse>(document));
    }

    // The symbol depends on the format alone, in any case. Whether a file previews starts from the
    // format: mp3 and AIFF default to yes and ogg to no. A verdict in canPreview overrides that
    // default either way.
    void fileSymbolAndPreview_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<std::optional<bool>>("canPreview");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("previewable");
        using B = std::optional<bool>;
        QTest::newRow("MP3, no verdict") << "MP3" << B() << "waveform" << true;
        QTest::newRow("mp3, service says no") << "mp3" << B(false) << "waveform" << false;
        QTest::newRow("ogg, no verdict") << "ogg" << B() << "waveform" << false;
        QTest::newRow("ogg, service says yes") << "ogg" << B(true) << "waveform" << true;
        QTest::newRow("AIFF") << "AIFF" << B() << "waveform" << true;
        QTest::newRow("MOV") << "MOV" << B() << "film" << false;
        QTest::newRow("zip") << "zip" << B() << "doc.zipper" << false;
        QTest::newRow("jpeg") << "Jpeg" << B() << "photo" << false;
        QTest::newRow("gif") << "gif" << B() << "doc" << false;
        QTest::newRow("empty") << "" << B() << "doc" << false;
    }

    void fileSymbolAndPreview()
    {
        QFETCH(QString, format);
        QFETCH(std::optional<bool>, canPreview);
        QFETCH(QString, symbol);
        QFETCH(bool, previewable);
        const SessionFile file = fileWith(format, canPreview);
        QCOMPARE(file.symbolName(), symbol);
        QCOMPARE(file.isPreviewable(), previewable);
    }

    // A link opens only with http or https in any case, a host, and no user name or password; file
    // items and items without a url never open.
    void externalURL_data()
    {
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << true << "https://www.youtube.com/watch?v=abc" << true;
        QTest::newRow("HTTPS in capitals") << true << "HTTPS://www.youtube.com/watch?v=abc" << true;
        QTest::newRow("http") << true << "http://example.com/ref" << true;
        QTest::newRow("ftp") << true << "ftp://example.com/ref" << false;
        QTest::newRow("javascript") << true << "javascript:alert(1)" << false;
        QTest::newRow("no host") << true << "https:///ref" << false;
        QTest::newRow("user name") << true << "https://user@example.com/ref" << false;
        QTest::newRow("password only") << true << "https://:secret@example.com/ref" << false;
        QTest::newRow("no url") << true << "" << false;
        QTest::newRow("file item with a url") << false << "https://example.com/ref" << false;
    }

    void externalURL()
    {
        QFETCH(bool, isLink);
        QFETCH(QString, url);
        QFETCH(bool, opens);
        // Builds the item through fromJson, as a decoded item would be, with only the id, kind and
        // name keys.
        QJsonObject object{{QStringLiteral("id"), 5},
                           {QStringLiteral("kind"), isLink ? QStringLiteral("link") : QStringLiteral("file")},
                           {QStringLiteral("name"), QStringLiteral("Ref")}};
        // In the no-url row the key is left out rather than set to an empty string.
        if (!url.isEmpty()) {
            object.insert(QStringLiteral("url"), url);
        }
        const SessionPrepItem item = SessionPrepItem::fromJson(object);
        QCOMPARE(item.externalURL().has_value(), opens);
        if (opens) {
            // An opening link returns the item's own url, not a rewritten one.
            QCOMPARE(*item.externalURL(), item.url);
        }
    }

    // Folders are dropped, a colon becomes an underscore, and control and format characters such
    // as NUL, zero-width space and newline vanish. The format is appended in lower case unless the
    // name already ends with it in any case, or the format is written File. A name left empty
    // falls back to Session prep and the id.
    void suggestedFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("format");
        QTest::addColumn<QString>("expected");
        using S = std::optional<QString>;
        QTest::newRow("folders dropped, colon replaced")
            << "../Mix: Final.wav" << S("wav") << "Mix_ Final.wav";
        QTest::newRow("extension added in lower case") << "beat" << S("MP3") << "beat.mp3";
        QTest::newRow("extension matches in another case") << "beat.MP3" << S("mp3") << "beat.MP3";
        QTest::newRow("generic format") << "Notes" << S("File") << "Notes";
        QTest::newRow("format 'file' in lower case") << "Notes" << S("file") << "Notes.file";
        QTest::newRow("dots and spaces only") << " . .. " << S() << "Session prep 7";
        QTest::newRow("fallback takes the format") << "..." << S("wav") << "Session prep 7.wav";
        QTest::newRow("control and format characters")
            << QStringLiteral("Mi\u0000x\u200B\n.wav") << S("wav") << "Mix.wav";
        QTest::newRow("trailing slash") << "stems/beat/" << S() << "beat";
        QTest::newRow("only a slash") << "/" << S() << "Session prep 7";
        QTest::newRow("slash in the format") << "beat" << S("x/y") << "beat.x_y";
        QTest::newRow("NUL in the format") << "beat" << S(QStringLiteral("w\u0000av")) << "beat.wav";
        QTest::newRow("empty format") << "beat.wav" << S("") << "beat.wav";
    }

    void suggestedFileName()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, format);
        QFETCH(QString, expected);
        const QString result = prepItem(SessionPrepItem::Kind::file, name, format).suggestedFileName();
        QCOMPARE(result, expected);
        // Whatever the row, the result must be non-empty and hold no '/' or NUL, so it stays one
        // file name.
        QVERIFY(!result.isEmpty() && !result.contains(u'/') && !result.contains(QChar(0)));
    }

    // Format and size are joined with " · ". A zero or missing size is left out, but an empty
    // format still counts as a part, which gives the last row its leading separator.
    void detailText_data()
    {
        QTest::addColumn<std::optional<QString>>("format");
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<QString>("expected");
        using S = std::optional<QString>;
        using N = std::optional<qint64>;
        QTest::newRow("format, zero size") << S("WAV") << N(0) << "WAV";
        QTest::newRow("nothing") << S() << N() << "";
        // 48,200,000 bytes in decimal units is 48.2 MB.
        QTest::newRow("format and size") << S("WAV") << N(48200000) << "WAV · 48.2 MB";
        QTest::newRow("size alone") << S() << N(1) << "1 byte";
        QTest::newRow("empty format is a part") << S("") << N(5) << " · 5 bytes";
    }

    void detailText()
    {
        QFETCH(std::optional<QString>, format);
        QFETCH(std::optional<qint64>, size);
        QFETCH(QString, expected);
        SessionPrepItem item = prepItem(SessionPrepItem::Kind::file, QStringLiteral("x"), format);
        item.size = size;
        QCOMPARE(item.detailText(QLocale(QStringLiteral("en_US"))), expected);
    }

    // Units step by 1000. Kilobytes show whole numbers, megabytes one decimal and gigabytes two,
    // trailing zeros drop, and the locale picks the decimal sign.
    void byteCounts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bytes") << qint64(999) << "en_US"
                               << "999 bytes";
        // 1499 bytes is 1.499 KB, shown whole as 1 KB.
        QTest::newRow("kilobytes are whole") << qint64(1499) << "en_US"
                                             << "1 KB";
        // 48,249,999 bytes is 48.249999 MB, which rounds to 48.2.
        QTest::newRow("megabytes, one decimal") << qint64(48249999) << "en_US"
                                                << "48.2 MB";
        QTest::newRow("trailing zero dropped") << qint64(3000000) << "en_US"
                                               << "3 MB";
        // 999,960,000 bytes is 999.96 MB, which at one decimal would read 1000.0; the row expects
        // 1 GB instead.
        QTest::newRow("rounds into the next unit") << qint64(999960000) << "en_US"
                                                   << "1 GB";
        QTest::newRow("gigabytes, two decimals") << qint64(1250000000) << "en_US"
                                                 << "1.25 GB";
        // 9,223,372,036,854,775,807 bytes is about 9.22 × 10^18, shown in exabytes.
        QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "en_US"
                                       << "9.22 EB";
        QTest::newRow("decimal comma") << qint64(48200000) << "de_DE"
                                       << "48,2 MB";
    }

    void byteCounts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(ByteCountFormatter::fileString(bytes, QLocale(locale)), expected);
    }

    // The web link keeps the default API base's scheme and host and adds /app to its path. Its
    // query has a fixed order and carries the booking id unrounded.
    void sessionWebLink()
    {
        const QUrl link = sessionWebURL(9007199254740993LL);
        const QUrl site = VelbrookConfiguration::defaultAPIBaseURL();
        QCOMPARE(link.scheme(), site.scheme());
        QCOMPARE(link.host(), site.host());
        QCOMPARE(link.path(), site.path() + QStringLiteral("/app"));
        QCOMPARE(link.query(), QStringLiteral("tab=sessions&booking=9007199254740993&workspace=engineer"));
    }

    // Destinations differ when either field differs; the two equal ones also hash alike, so the
    // set keeps two of the three.
    void destinationsCompareByBothFields()
    {
        const SessionFilesDestination a{QStringLiteral("user-1"), 42};
        const SessionFilesDestination same{QStringLiteral("user-1"), 42};
        const SessionFilesDestination otherAccount{QStringLiteral("user-2"), 42};
        QVERIFY(a == same);
        QCOMPARE(qHash(a), qHash(same));
        QVERIFY(!(a == otherAccount));
        QSet<SessionFilesDestination> set{a, same, otherAccount};
        QCOMPARE(set.size(), 2);
    }

    // valid carries the unknown key extra to show it is ignored; each other row breaks one
    // required field.
    void previewLinkDecoding_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("decodes");
        const QByteArray valid =
            R"({"bookingId":9007199254740993,"expiresAt":"2026-03-14T12:05:00.250Z",)"
            R"("fileId":"prep:12","url":"HTTPS:\/\/cdn.example.com\/a.mp3?sig=x","extra":1})";
        const auto with = [&valid](const char *from, const char *to) {
            return QByteArray(valid).replace(from, to);
        };
        QTest::newRow("valid") << valid << true;
        QTest::newRow("no expiry") << with(R"("expiresAt":"2026-03-14T12:05:00.250Z",)", "") << false;
        QTest::newRow("null file id") << with(R"("prep:12")", "null") << false;
        QTest::newRow("url that does not parse") << with("cdn.example.com", "cdn example") << false;
        QTest::newRow("empty url") << with(R"("HTTPS:\/\/cdn.example.com\/a.mp3?sig=x")", R"("")") << false;
        QTest::newRow("booking id with fraction") << with("9007199254740993", "42.5") << false;
        QTest::newRow("booking id as string") << with("9007199254740993", R"("42")") << false;
        // 65 digits is one past the 64-character date text limit. Here that makes the decode fail,
        // while the long times of the files response still loaded.
        const QByteArray longTime = '"' + QByteArray(65, '2') + '"';
        QTest::newRow("expiry longer than any time")
            << with(R"("2026-03-14T12:05:00.250Z")", longTime.constData()) << false;
    }

    void previewLinkDecoding()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, decodes);
        // Failing rows return after the throw check, since there is no link to inspect.
        if (!decodes) {
            QVERIFY_THROWS_EXCEPTION(JSONDecodingError, decodeJSON<SessionAudioPreviewLink>(document));
            return;
        }
        const auto link = decodeJSON<SessionAudioPreviewLink>(document);
        QCOMPARE(link.bookingId, 9007199254740993LL);
        QCOMPARE(link.fileId, QStringLiteral("prep:12"));
        // Kept as written, so the case-sensitive scheme test still sees the capitals.
        QCOMPARE(link.urlText, QStringLiteral("HTTPS://cdn.example.com/a.mp3?sig=x"));
        // The expiry stays text, fraction included.
        QCOMPARE(link.expiresAt, QStringLiteral("2026-03-14T12:05:00.250Z"));
    }

    void previewLinkUsable_data()
    {
        QTest::addColumn<qint64>("bookingId");
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<bool>("usable");
        const QString https = QStringLiteral("https://cdn.example.com/a.mp3?sig=x");
        const QString later = QStringLiteral("2026-03-14T12:05:00Z");
        QTest::newRow("fresh https") << qint64(42) << "f1" << https << later << true;
        QTest::newRow("other booking") << qint64(43) << "f1" << https << later << false;
        QTest::newRow("other file") << qint64(42) << "f2" << https << later << false;
        QTest::newRow("file id in other case") << qint64(42) << "F1" << https << later << false;
        QTest::newRow("HTTPS in capitals") << qint64(42) << "f1"
                                           << "HTTPS://cdn.example.com/a.mp3" << later << false;
        QTest::newRow("http to a public host") << qint64(42) << "f1"
                                               << "http://cdn.example.com/a.mp3" << later << false;
        QTest::newRow("http to 127.0.0.1") << qint64(42) << "f1"
                                           << "http://127.0.0.1:8080/a.mp3" << later << true;
        QTest::newRow("http to localhost") << qint64(42) << "f1"
                                           << "http://localhost:8080/a.mp3" << later << true;
        QTest::newRow("other scheme") << qint64(42) << "f1"
                                      << "ftp://cdn.example.com/a.mp3" << later << false;
        QTest::newRow("no host") << qint64(42) << "f1"
                                 << "https:///a.mp3" << later << false;
        QTest::newRow("user") << qint64(42) << "f1"
                              << "https://user@cdn.example.com/a.mp3" << later << false;
        QTest::newRow("user and password") << qint64(42) << "f1"
                                           << "https://u:p@cdn.example.com/a.mp3" << later << false;
        QTest::newRow("password only") << qint64(42) << "f1"
                                       << "https://:p@cdn.example.com/a.mp3" << later << false;
        // An expiry equal to now is already unusable; one second later is usable.
        QTest::newRow("expiry exactly now") << qint64(42) << "f1" << https << "2026-03-14T12:00:00Z" << false;
        QTest::newRow("expiry one second later")
            << qint64(42) << "f1" << https << "2026-03-14T12:00:01Z" << true;
        QTest::newRow("expiry past") << qint64(42) << "f1" << https << "2026-03-14T11:59:59Z" << false;
        // Fractions count: 12:00:00.250Z is a quarter second after now, while .000 equals it.
        QTest::newRow("fractional expiry ahead")
            << qint64(42) << "f1" << https << "2026-03-14T12:00:00.250Z" << true;
        QTest::newRow("fractional expiry behind")
            << qint64(42) << "f1" << https << "2026-03-14T11:59:59.999Z" << false;
        QTest::newRow("zero fraction is now")
            << qint64(42) << "f1" << https << "2026-03-14T12:00:00.000Z" << false;
        // 13:00:01+01:00 is 12:00:01 UTC, one second ahead.
        QTest::newRow("offset expiry ahead")
            << qint64(42) << "f1" << https << "2026-03-14T13:00:01+01:00" << true;
        QTest::newRow("unreadable expiry") << qint64(42) << "f1" << https << "in five minutes" << false;
        // An expiry without an offset or Z is refused even though it names a later hour.
        QTest::newRow("expiry without zone") << qint64(42) << "f1" << https << "2026-03-14T12:05:00" << false;
    }

    void previewLinkUsable()
    {
        QFETCH(qint64, bookingId);
        QFETCH(QString, fileId);
        QFETCH(QString, url);
        QFETCH(QString, expiresAt);
        QFETCH(bool, usable);
        // Built through fromJson from a plain object, so each row sets exactly the four fields
        // with no JSON text to escape.
        const QJsonObject object{{QStringLiteral("bookingId"), bookingId},
                                 {QStringLiteral("fileId"), fileId},
                                 {QStringLiteral("url"), url},
                                 {QStringLiteral("expiresAt"), expiresAt}};
        const auto link = SessionAudioPreviewLink::fromJson(object);
        // The manual clock reads the fixed now, so the expiry rows never depend on when the test
        // runs.
        const test::ManualClock clock(now);
        QCOMPARE(link.isUsable(42, QStringLiteral("f1"), clock), usable);
    }
};

// Creates a QCoreApplication and runs every slot in declaration order.
QTEST_GUILESS_MAIN(TestSessionFileRecords)
#include "TestSessionFileRecords.moc"
