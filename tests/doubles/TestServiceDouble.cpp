/*
 * Runs the fake service, auth and storage doubles over real HTTP and checks them from the client
 * side: request form, bearer tokens and second factors, account and roster data, session files and
 * previews, byte ranges, the prepare/upload/confirm path, and the OAuth round trip. Each test slot
 * builds its own World, so no state carries from one slot to the next. World seeds three users and
 * two bookings before `start()`. `call` adds only the headers the service expects, so a test
 * changes just the part it checks. Time-dependent checks advance the shared ManualClock instead of
 * sleeping.
 */
#include "doubles/PlainHttp.h"
#include "doubles/ServiceDoubles.h"
#include "support/ManualClock.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using namespace velbrook;
using namespace velbrook::doubles;

using Headers = QList<QPair<QByteArray, QByteArray>>;
using Booking = FakeVelbrookService::Booking;

namespace {
// Parses the reply body as a JSON object. A body that is not a JSON object gives an empty object,
// so a later `value(...)` check fails instead of crashing.
QJsonObject json(const PlainReply &reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}
// Gives the compact form used as request bodies, both through `call` and for the direct token
// exchange with the auth double.
QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
// These 24 bytes are the delivered mix. The range rows below rely on that size: "bytes 0-3/24",
// suffix "-2" giving 22-23, and 24 being past the end.
const QByteArray audio = "RIFF0123456789abcdefWAVE";

// Two Engineers (one with a second factor) at a Studio whose owner has a roster.
struct World {
    // This one clock is handed to every double, so advancing it moves token, preview and timestamp
    // time together.
    test::ManualClock clock;
    // Members are initialised in declaration order, so `clock` is built before `doubles` receives
    // it. The three references below are declared after `doubles` for the same reason.
    ServiceDoubles doubles{clock};
    FakeAuthService &auth = doubles.auth;
    FakeStorageServer &storage = doubles.storage;
    FakeVelbrookService &service = doubles.service;
    // Ids filled in by the constructor: `owner`, `engineer` and `guarded` are user ids, and `totp`
    // is the MFA account's factor id.
    QString owner, engineer, guarded, totp;

    // The seeding order here is what the slots assume. Booking 501 belongs to the plain engineer
    // and carries one delivered file and two prep items. Booking 502 is a copy handed only to
    // engineer 12.
    World()
    {
        owner = doubles.seedStudioOwner("owner@example.com", "pw");
        engineer = doubles.seedEngineer("eng@example.com", "pw");
        // The 12 given here reappears as booking 502's only engineer id and as the second roster
        // entry, so the plain engineer has no access to 502.
        const MfaAccount mfa = doubles.seedMfaEngineer("mfa@example.com", "pw", {12, "Max", "Assistant"});
        guarded = mfa.userId;
        totp = mfa.factorId;
        // `accountSessionsAndRoster` expects exactly this display name and avatar URL back in the
        // account's user object.
        service.setProfile(engineer, "Ada Engineer", QStringLiteral("http://127.0.0.1:1/ada.png"));
        // The 11 matches the engineer id the account endpoint reports for the seeded engineer,
        // which is why 501 is listed in that engineer's sessions.
        Booking live = doubles.booking(501, 11, "Juno");
        FakeVelbrookService::DeliveredFile mix;
        // The id is derived from the storage path. Tests recompute it with the same call, so they
        // never hard-code the id's form.
        mix.id = FakeVelbrookService::deliveredFileId("501/a/mix.wav");
        mix.name = "mix.wav";
        mix.format = "wav";
        mix.bytes = audio;
        live.files = {mix};
        // One file-like prep item and one link give the expected `prepCounts` of beats 1, links 1
        // and referenceTracks 0, and a `prep` array of size 2.
        FakeVelbrookService::PrepItem beat;
        beat.id = 31;
        beat.name = "beat.mp3";
        beat.format = "mp3";
        beat.bytes = "ID3beat";
        FakeVelbrookService::PrepItem link;
        link.id = 32;
        link.kind = "link";
        link.name = "Reference";
        link.url = "https://example.com/ref";
        live.prep = {beat, link};
        service.addBooking(live);
        // The copy is taken after `prep` is set, so 502 keeps both prep items. Its files are
        // cleared, and only its id and engineer list change.
        Booking other = live;
        other.id = 502;
        other.engineerIds = {12};
        other.files.clear();
        service.addBooking(other);
        // Servers start only after all seeding. A failing QVERIFY here records the failure and
        // leaves the constructor early.
        QVERIFY(doubles.start());
    }
};
} // namespace

// Each slot talks to the doubles through this one network manager. Requests go through
// `plainRequest`, which returns status, body and headers.
class TestServiceDouble : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;

    // Builds headers the service accepts. Accept is always sent. Authorization is sent only for a
    // non-empty token. Content-Type is sent only when a body exists, since the service answers 400
    // for a Content-Type without a body and 415 for a body without one.
    PlainReply call(World &world, const QByteArray &method, const QString &path, const QString &token = {},
                    const QString &query = {}, const std::optional<QJsonObject> &body = {})
    {
        Headers headers{{"Accept", "application/json"}};
        if (!token.isEmpty()) {
            headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token.toUtf8()));
        }
        if (body) {
            headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        }
        return plainRequest(m_network, method, world.service.url(path, query), headers,
                            body ? jsonBytes(*body) : QByteArray());
    }

private slots:
    // Every row breaks exactly one rule of the request form against otherwise valid requests, so
    // each status belongs to that one fault.
    void configurationAndRequestForm_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const Headers accept{{"Accept", "application/json"}};
        QTest::newRow("config") << QByteArray("GET") << "/api/mac/config" << accept << QByteArray() << 200;
        // The config endpoint takes no credentials, and sending any bearer there is refused with
        // 400 rather than ignored.
        QTest::newRow("token where none belongs")
            << QByteArray("GET") << "/api/mac/config" << (accept + Headers{{"Authorization", "Bearer x"}})
            << QByteArray() << 400;
        // A missing Accept header is refused with 406 even on an endpoint that otherwise needs
        // nothing.
        QTest::newRow("no accept") << QByteArray("GET") << "/api/mac/config" << Headers() << QByteArray()
                                   << 406;
        QTest::newRow("content type without body")
            << QByteArray("GET") << "/api/mac/config"
            << (accept + Headers{{"Content-Type", "application/json"}}) << QByteArray() << 400;
        QTest::newRow("body without content type")
            << QByteArray("POST") << "/api/auth/intent" << accept << QByteArray("{}") << 415;
        QTest::newRow("wrong method")
            << QByteArray("POST") << "/api/mac/config" << accept << QByteArray() << 405;
        QTest::newRow("unknown path")
            << QByteArray("GET") << "/api/mac/nothing" << accept << QByteArray() << 404;
        // Sessions need a token. Without one the answer is 401, while a bad request form elsewhere
        // gives 400, 405, 406 or 415.
        QTest::newRow("no token") << QByteArray("GET") << "/api/mac/sessions" << accept << QByteArray()
                                  << 401;
    }
    // A fresh World per row keeps rows independent. The raw `plainRequest` is used here instead of
    // `call`, so each row's headers are sent exactly as listed.
    void configurationAndRequestForm()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        World world;
        const PlainReply reply = plainRequest(m_network, method, world.service.url(path), headers, body);
        QCOMPARE(reply.status, status);
        if (status == 200) {
            const QJsonObject config = json(reply);
            QCOMPARE(config.value("version").toInt(), 1);
            // The config hands clients the auth double's own base URL and key, which is how a
            // client finds the auth server.
            QCOMPARE(config.value("supabaseUrl").toString(), world.auth.baseUrl().toString());
            QCOMPARE(config.value("supabaseAnonKey").toString(), QString::fromUtf8(world.auth.apiKey()));
            QCOMPARE(config.value("oauthProviders").toArray(), QJsonArray({"google", "apple"}));
            // Only the type is checked, because `setFileLimits` can change these byte limits.
            QVERIFY(config.value("maxWavBytes").isDouble() && config.value("maxOtherBytes").isDouble());
        } else {
            // Every refusal in the table carries a string "error" field.
            QVERIFY(json(reply).value("error").isString());
        }
    }

    // The service resolves bearer tokens through the auth double's state rather than trusting them
    // blindly. Forged, expired and logged-out tokens all get 401, and a token lacking the second
    // factor gets 403.
    void bearerTokensResolveThroughTheAuthDouble()
    {
        World world;
        const auto tokens = world.auth.issueTokens(world.engineer);
        QCOMPARE(call(world, "GET", "/api/mac/sessions", tokens.accessToken).status, 200);
        QCOMPARE(call(world, "GET", "/api/mac/sessions", "at-forged").status, 401);
        // Advancing by exactly the lifetime makes the token invalid. An access token issued at t
        // is refused at t plus `accessTokenLifetimeSeconds()`.
        world.clock.advance(world.auth.accessTokenLifetimeSeconds());
        QCOMPARE(call(world, "GET", "/api/mac/sessions", tokens.accessToken).status, 401);

        // A second factor must be passed before the service answers.
        QCOMPARE(
            call(world, "GET", "/api/mac/account", world.auth.issueTokens(world.guarded).accessToken).status,
            403);
        // The same guarded user passes once the token is issued at the "aal2" level.
        QCOMPARE(
            call(world, "GET", "/api/mac/account", world.auth.issueTokens(world.guarded, "aal2").accessToken)
                .status,
            200);

        // A new token is needed because the first one has expired.
        const auto fresh = world.auth.issueTokens(world.engineer);
        // Logout goes straight to the auth double with its apikey and the user's bearer. After it,
        // the service refuses that same token, so revocation in the auth double reaches the
        // service.
        const PlainReply out = plainRequest(
            m_network, "POST", world.auth.url("/auth/v1/logout", "scope=local"),
            {{"apikey", world.auth.apiKey()}, {"Authorization", "Bearer " + fresh.accessToken.toUtf8()}});
        QCOMPARE(out.status, 204);
        QCOMPARE(call(world, "GET", "/api/mac/account", fresh.accessToken).status, 401);
    }

    // Checks what the account, sessions and roster endpoints reveal for an engineer and for a
    // studio owner, and which queries each role is refused.
    void accountSessionsAndRoster()
    {
        World world;
        const QString engineerToken = world.auth.issueTokens(world.engineer).accessToken;
        const QString ownerToken = world.auth.issueTokens(world.owner).accessToken;

        const QJsonObject account = json(call(world, "GET", "/api/mac/account", engineerToken));
        QCOMPARE(account.value("user").toObject(),
                 QJsonObject({{"id", world.engineer},
                              {"email", "eng@example.com"},
                              {"displayName", "Ada Engineer"},
                              {"avatarUrl", "http://127.0.0.1:1/ada.png"}}));
        // The engineer sees one engineer record in studio 7, "North Room", the studio the World's
        // seeds share.
        QCOMPARE(account.value("engineers").toArray(), QJsonArray({QJsonObject{{"id", 11},
                                                                               {"studioId", 7},
                                                                               {"studioName", "North Room"},
                                                                               {"name", "Ada"},
                                                                               {"role", "Mix engineer"}}}));
        // Only the owner gets `canEnrollSharedStudioMac`. An engineer gets upload rights but not
        // enrollment.
        QCOMPARE(account.value("canUploadSessionFiles").toBool(), true);
        QCOMPARE(account.value("canEnrollSharedStudioMac").toBool(), false);
        const QJsonObject ownerAccount = json(call(world, "GET", "/api/mac/account", ownerToken));
        QCOMPARE(ownerAccount.value("ownedStudios").toArray(),
                 QJsonArray({QJsonObject{{"id", 7}, {"name", "North Room"}}}));
        // The owner has no engineer records of their own, which is also why the sessions call
        // below answers the owner with 403.
        QCOMPARE(ownerAccount.value("engineers").toArray(), QJsonArray());
        QCOMPARE(ownerAccount.value("canEnrollSharedStudioMac").toBool(), true);

        const QJsonArray plain =
            json(call(world, "GET", "/api/mac/sessions", engineerToken)).value("sessions").toArray();
        // Only 501 is listed: 502 belongs to engineer 12 alone.
        QCOMPARE(plain.size(), 1);
        const QJsonObject session = plain[0].toObject();
        QCOMPARE(session.value("id").toInteger(), 501);
        QCOMPARE(session.value("fileCount").toInteger(), 1);
        // The plain listing leaves out prep counts and the room and start fields.
        QVERIFY(!session.contains("prepCounts") && !session.contains("roomName") &&
                !session.contains("startAt"));
        const QJsonObject withPrep =
            json(call(world, "GET", "/api/mac/sessions", engineerToken, "includePrep=1"))
                .value("sessions")[0]
                .toObject();
        QCOMPARE(withPrep.value("prepCounts").toObject(),
                 QJsonObject({{"beats", 1}, {"referenceTracks", 0}, {"links", 1}}));
        // Only the literal "1" turns prep on. "true" is refused with 400 rather than read as a
        // boolean.
        QCOMPARE(call(world, "GET", "/api/mac/sessions", engineerToken, "includePrep=true").status, 400);
        QCOMPARE(call(world, "GET", "/api/mac/sessions", ownerToken).status, 403);

        const QJsonObject roster =
            json(call(world, "GET", "/api/mac/studio-roster", ownerToken, "studioId=7"));
        QCOMPARE(roster.value("studio").toObject(), QJsonObject({{"id", 7}, {"name", "North Room"}}));
        // Two engineers, 11 and 12, are listed for studio 7.
        QCOMPARE(roster.value("engineers").toArray().size(), 2);
        QCOMPARE(call(world, "GET", "/api/mac/studio-roster", engineerToken, "studioId=7").status, 403);
        // A studio that does not exist gives 404, while a studio that exists but is not owned
        // gives 403.
        QCOMPARE(call(world, "GET", "/api/mac/studio-roster", ownerToken, "studioId=8").status, 404);
        // "%207" decodes to " 7". The leading space makes the id malformed (400) rather than being
        // trimmed to 7.
        QCOMPARE(call(world, "GET", "/api/mac/studio-roster", ownerToken, "studioId=%207").status, 400);
    }

    // The world's seeds share one Studio whatever their order; its owner sees every Engineer.
    void seedsShareOneStudio_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("owner seeded first") << "first";
        QTest::newRow("owner seeded last") << "last";
        QTest::newRow("owned by an Engineer") << "engineer";
    }
    // Builds its own ServiceDoubles instead of a World, so the seeding order can vary by row. The
    // owner is seeded before, after, or as the engineer itself.
    void seedsShareOneStudio()
    {
        QFETCH(QString, owner);
        test::ManualClock clock;
        ServiceDoubles world(clock);
        // The studio is set before any seed, so every seed lands in studio 3, "East Room",
        // whatever its order.
        world.useStudio(3, "East Room");
        QString ownerId;
        if (owner == "first") {
            ownerId = world.seedStudioOwner("owner@example.com", "pw");
        }
        const QString engineer =
            world.seedEngineer("eng@example.com", "pw", {.ownsStudio = owner == "engineer"});
        world.seedMfaEngineer("mfa@example.com", "pw", {12, "Max", "Assistant"});
        if (owner == "last") {
            ownerId = world.seedStudioOwner("owner@example.com", "pw");
        }
        if (owner == "engineer") {
            ownerId = engineer;
        }
        // Started after all seeding, as in World.
        QVERIFY(world.start());
        const QByteArray bearer = "Bearer " + world.auth.issueTokens(ownerId).accessToken.toUtf8();
        // Every request is sent as the chosen owner with Accept and bearer headers. The parsed
        // JSON object is returned.
        const auto get = [&](const QString &path, const QString &query = {}) {
            return json(plainRequest(m_network, "GET", world.service.url(path, query),
                                     {{"Accept", "application/json"}, {"Authorization", bearer}}));
        };

        const QJsonObject eastRoom{{"id", 3}, {"name", "East Room"}};
        QCOMPARE(get("/api/mac/account").value("ownedStudios").toArray(), QJsonArray({eastRoom}));
        const QJsonObject roster = get("/api/mac/studio-roster", "studioId=3");
        QCOMPARE(roster.value("studio").toObject(), eastRoom);
        QStringList engineers;
        // Each entry becomes "id studioName", so one comparison checks both the ids and that both
        // engineers were filed under East Room.
        for (const QJsonValue &listed : roster.value("engineers").toArray()) {
            engineers.append(QString::number(listed["id"].toInteger()) + ' ' +
                             listed["studioName"].toString());
        }
        // Exactly engineers 11 and 12 in id order. The owner seeded through `seedStudioOwner` does
        // not appear as an engineer.
        QCOMPARE(engineers, QStringList({"11 East Room", "12 East Room"}));
    }

    // Follows one delivered file through listing, signed preview, prep download, preview expiry
    // and deletion, plus the refusals at each step.
    void sessionFilesPreviewAndDelete()
    {
        World world;
        const QString token = world.auth.issueTokens(world.engineer).accessToken;
        const QString fileId = FakeVelbrookService::deliveredFileId("501/a/mix.wav");

        const QJsonObject files =
            json(call(world, "GET", "/api/mac/sessions/501/files", token, "includePrep=1"));
        QCOMPARE(files.value("session").toObject().value("id").toInteger(), 501);
        QCOMPARE(files.value("files")[0].toObject().value("id").toString(), fileId);
        // The listed size is the byte length of `audio`, 24.
        QCOMPARE(files.value("files")[0].toObject().value("size").toInteger(), audio.size());
        QCOMPARE(files.value("prep").toArray().size(), 2);
        // `checkedAt` is the clock's current time in ISO form, so it moves only when the test
        // advances the clock.
        QCOMPARE(files.value("checkedAt").toString(), world.clock.now().toString(Qt::ISODate));
        // The file listing requires `includePrep=1`. Without it the answer is 400.
        QCOMPARE(call(world, "GET", "/api/mac/sessions/501/files", token).status, 400);
        // 502 exists but is not this engineer's (403), while 999 does not exist (404).
        QCOMPARE(call(world, "GET", "/api/mac/sessions/502/files", token, "includePrep=1").status, 403);
        QCOMPARE(call(world, "GET", "/api/mac/sessions/999/files", token, "includePrep=1").status, 404);

        const QJsonObject preview = json(call(world, "POST", "/api/mac/sessions/501/files/preview", token, {},
                                              QJsonObject{{"fileId", fileId}}));
        QCOMPARE(preview.value("bookingId").toInteger(), 501);
        QCOMPARE(preview.value("fileId").toString(), fileId);
        // Previews live 600 seconds from the clock's current time.
        QCOMPARE(preview.value("expiresAt").toString(), world.clock.now().addSecs(600).toString(Qt::ISODate));
        const QUrl media(preview.value("url").toString());
        // The preview URL is fetched with no credentials at all and returns the whole file, with
        // byte ranges advertised.
        const PlainReply whole = plainRequest(m_network, "GET", media);
        QCOMPARE(whole.body, audio);
        QCOMPARE(whole.header("Accept-Ranges"), QByteArray("bytes"));
        // Sending the user's bearer to the media URL is refused with 400, so the URL alone carries
        // the access.
        QCOMPARE(
            plainRequest(m_network, "GET", media, {{"Authorization", "Bearer " + token.toUtf8()}}).status,
            400);

        const QJsonObject prep = json(call(world, "POST", "/api/mac/sessions/501/files/prep", token, {},
                                           QJsonObject{{"action", "download"}, {"prepId", 31}}));
        // Prep items get file ids of the form "prep:" plus the prep id.
        QCOMPARE(prep.value("fileId").toString(), QStringLiteral("prep:31"));
        QCOMPARE(plainRequest(m_network, "GET", QUrl(prep.value("url").toString())).body,
                 QByteArray("ID3beat"));
        // "stream" is not an accepted action (400). "play" on the link item 32 passes the action
        // check but gets 404.
        QCOMPARE(call(world, "POST", "/api/mac/sessions/501/files/prep", token, {},
                      QJsonObject{{"action", "stream"}, {"prepId", 31}})
                     .status,
                 400);
        QCOMPARE(call(world, "POST", "/api/mac/sessions/501/files/prep", token, {},
                      QJsonObject{{"action", "play"}, {"prepId", 32}})
                     .status,
                 404);

        // At exactly the 600 second expiry the same media URL answers 403.
        world.clock.advance(600);
        QCOMPARE(plainRequest(m_network, "GET", media).status, 403);

        // The same two parameters in the other order are refused with 400. `booking_id` must come
        // before `file_id`.
        QCOMPARE(call(world, "DELETE", "/api/engineer/session-files", token,
                      "file_id=" + fileId + "&booking_id=501")
                     .status,
                 400);
        const PlainReply deleted =
            call(world, "DELETE", "/api/engineer/session-files", token, "booking_id=501&file_id=" + fileId);
        QCOMPARE(json(deleted), QJsonObject({{"ok", true}}));
        // The delete removes the file from the booking's stored state, not just from the listing.
        QVERIFY(world.service.booking(501)->files.isEmpty());
        // Deleting an already deleted file gives 404.
        QCOMPARE(
            call(world, "DELETE", "/api/engineer/session-files", token, "booking_id=501&file_id=" + fileId)
                .status,
            404);
    }

    void audioRanges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("first bytes") << QByteArray("bytes=0-3") << 206 << audio.left(4)
                                     << QByteArray("bytes 0-3/24");
        QTest::newRow("open end") << QByteArray("bytes=20-") << 206 << audio.mid(20)
                                  << QByteArray("bytes 20-23/24");
        QTest::newRow("suffix") << QByteArray("bytes=-2") << 206 << audio.right(2)
                                << QByteArray("bytes 22-23/24");
        QTest::newRow("end past size")
            << QByteArray("bytes=22-99") << 206 << audio.mid(22) << QByteArray("bytes 22-23/24");
        QTest::newRow("past the end")
            << QByteArray("bytes=24-") << 416 << QByteArray() << QByteArray("bytes */24");
        QTest::newRow("backwards") << QByteArray("bytes=5-2") << 416 << QByteArray()
                                   << QByteArray("bytes */24");
        QTest::newRow("not bytes") << QByteArray("items=0-1") << 416 << QByteArray()
                                   << QByteArray("bytes */24");
    }
    // Every row gets a fresh preview URL and sends one Range header to it. Status, body and
    // Content-Range must match the row.
    void audioRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentRange);
        World world;
        const QString token = world.auth.issueTokens(world.engineer).accessToken;
        const QJsonObject preview =
            json(call(world, "POST", "/api/mac/sessions/501/files/preview", token, {},
                      QJsonObject{{"fileId", FakeVelbrookService::deliveredFileId("501/a/mix.wav")}}));
        const PlainReply reply =
            plainRequest(m_network, "GET", QUrl(preview.value("url").toString()), {{"Range", range}});
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.header("Content-Range"), contentRange);
    }

    // Covers prepare-upload validation and limits, the storage upload driven by the prepared path
    // and token, then confirmation. Confirmation is refused before the bytes exist, checks the
    // declared size, and is idempotent.
    void prepareUploadAndConfirm()
    {
        World world;
        const QString token = world.auth.issueTokens(world.engineer).accessToken;
        const QByteArray file = "0123456789";
        const auto prepare = [&](const QJsonObject &body) {
            return call(world, "POST", "/api/engineer/session-files/prepare-upload", token, {}, body);
        };
        // Under the starting limits a .txt file is refused with 400, before any size check.
        QCOMPARE(prepare({{"bookingId", 501}, {"fileName", "notes.txt"}, {"fileSize", 10}}).status, 400);
        // After this call wav may be up to 10 bytes and other formats up to 5. So a.wav at 11
        // bytes gives 413, a.mp3 at 6 bytes gives 413, and a 10-byte wav fits.
        world.service.setFileLimits({"wav", "mp3"}, 10, 5);
        QCOMPARE(prepare({{"bookingId", 501}, {"fileName", "a.wav"}, {"fileSize", 11}}).status, 413);
        QCOMPARE(prepare({{"bookingId", 501}, {"fileName", "a.mp3"}, {"fileSize", 6}}).status, 413);
        QCOMPARE(prepare({{"bookingId", 502}, {"fileName", "a.wav"}, {"fileSize", 10}}).status, 403);
        // An unknown body field makes an otherwise valid request 400.
        QCOMPARE(prepare({{"bookingId", 501}, {"fileName", "a.wav"}, {"fileSize", 10}, {"x", 1}}).status,
                 400);

        const PlainReply prepared =
            prepare({{"bookingId", 501}, {"fileName", "Final Mix.WAV"}, {"fileSize", 10}});
        QCOMPARE(prepared.status, 200);
        const QJsonObject upload = json(prepared);
        const QString path = upload.value("path").toString();
        QCOMPARE(upload.value("bucket").toString(), FakeVelbrookService::bucket);
        QCOMPARE(upload.value("fileSize").toInteger(), 10);
        QCOMPARE(upload.value("maxBytes").toInteger(), 10);
        QCOMPARE(upload.value("heldForPayment").toBool(), false);
        const QUrl signedUrl(upload.value("signedUrl").toString());
        // The signed URL points at the storage double, which is where the bytes have to go.
        QCOMPARE(signedUrl.port(), int(world.storage.port()));

        const QJsonObject confirmation{{"bookingId", 501},
                                       {"path", path},
                                       {"fileName", "Final Mix.WAV"},
                                       {"originalFileName", "Final Mix.WAV"},
                                       {"fileSize", 10}};
        const auto confirm = [&](const QJsonObject &body) {
            return call(world, "POST", "/api/engineer/session-files/confirm-upload", token, {}, body);
        };
        // Confirming before the bytes are stored gives 409.
        QCOMPARE(confirm(confirmation).status, 409);

        // The prepare answer's token is used as the storage `x-signature`, tying this upload to
        // the prepared path.
        const Headers tus{{"apikey", world.storage.apiKey()},
                          {"x-signature", upload.value("token").toString().toUtf8()},
                          {"Tus-Resumable", "1.0.0"}};
        // Upload-Metadata is comma-separated "key base64value" pairs naming the bucket and object
        // that were signed.
        const QByteArray metadata = "bucketName " + FakeVelbrookService::bucket.toUtf8().toBase64() +
                                    ",objectName " + path.toUtf8().toBase64();
        const PlainReply created =
            plainRequest(m_network, "POST", world.storage.url(FakeStorageServer::creationPath),
                         tus + Headers{{"Upload-Length", "10"}, {"Upload-Metadata", metadata}});
        QCOMPARE(created.status, 201);
        const QUrl location(QString::fromUtf8(*created.header("Location")));
        // All 10 bytes go in one PATCH from offset 0, which completes the object.
        QCOMPARE(plainRequest(m_network, "PATCH", location,
                              tus + Headers{{"Content-Type", "application/offset+octet-stream"},
                                            {"Upload-Offset", "0"}},
                              file)
                     .status,
                 204);

        QJsonObject wrongSize = confirmation;
        wrongSize.insert("fileSize", 9);
        // A declared size that differs from the stored 10 bytes is refused with 400.
        QCOMPARE(confirm(wrongSize).status, 400);
        const QJsonObject confirmed = json(confirm(confirmation));
        QCOMPARE(confirmed.value("uploaded").toBool(), true);
        QCOMPARE(confirmed.value("replayed").toBool(), false);
        QCOMPARE(confirmed.value("file").toObject(),
                 QJsonObject({{"name", "Final Mix.WAV"}, {"path", path}}));
        // The booking now holds the original mix plus the new file, whose id is derived from the
        // upload path and whose bytes are those sent.
        const auto booking = world.service.booking(501);
        QCOMPARE(booking->files.size(), 2);
        QCOMPARE(booking->files.last().id, FakeVelbrookService::deliveredFileId(path));
        QCOMPARE(booking->files.last().bytes, file);
        // Confirming again reports `replayed` and adds no second file.
        QCOMPARE(json(confirm(confirmation)).value("replayed").toBool(), true);
        QCOMPARE(world.service.booking(501)->files.size(), 2);
    }

    // Walks the native OAuth flow end to end: intent, authorize, service callback, app redirect,
    // PKCE exchange and session completion. It then checks refusals, forged state, and how the
    // configured provider list gates intents.
    void oauthRoundTrip()
    {
        World world;
        world.auth.allowProvider(world.engineer, "google");
        // Auto-approve lets the authorize request redirect at once, without an interactive step.
        world.auth.setAutoApprove(QStringLiteral("eng@example.com"));
        // 43 characters is the shortest PKCE verifier RFC 7636 allows.
        const QString verifier(43, QLatin1Char('v'));
        // S256 challenge: base64url of the verifier's SHA-256 without padding, the form the auth
        // double is expected to check on exchange.
        const QString challenge = QString::fromLatin1(
            QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

        const QJsonObject intentBody{{"kind", "oauth"},
                                     {"mode", "native"},
                                     {"nativeTarget", "mac"},
                                     {"provider", "google"},
                                     {"role", "engineer"}};
        // Intents are made without a bearer. The returned state ties the later callback and
        // session call together.
        const PlainReply intent = call(world, "POST", "/api/auth/intent", {}, {}, intentBody);
        QCOMPARE(intent.status, 200);
        const QString state = json(intent).value("state").toString();
        QVERIFY(!state.isEmpty());

        // The redirect target is the service callback carrying the intent's state, so the auth
        // double sends the browser back through the service.
        QUrl callback = world.service.url("/api/auth/native-callback");
        callback.setQuery(QUrlQuery{{"auth_state", state}, {"mac_oauth", "1"}});
        QUrlQuery authorizeQuery{{"provider", "google"},         {"redirect_to", callback.toString()},
                                 {"code_challenge", challenge},  {"code_challenge_method", "s256"},
                                 {"skip_http_redirect", "true"}, {"prompt", "select_account"}};
        QUrl authorize = world.auth.url("/auth/v1/authorize");
        authorize.setQuery(authorizeQuery);
        const PlainReply toService = plainRequest(m_network, "GET", authorize);
        QCOMPARE(toService.status, 302);
        // The service callback turns into a redirect to the app scheme, carrying the code and the
        // same `auth_state`.
        const PlainReply toApp =
            plainRequest(m_network, "GET", QUrl(QString::fromUtf8(*toService.header("Location"))));
        QCOMPARE(toApp.status, 302);
        const QUrl app(QString::fromUtf8(*toApp.header("Location")));
        QCOMPARE(app.scheme(), QStringLiteral("velbrook-mac"));
        QCOMPARE(app.host(), QStringLiteral("oauth"));
        QCOMPARE(app.path(), QStringLiteral("/callback"));
        const QUrlQuery appQuery(app);
        QCOMPARE(appQuery.queryItemValue("auth_state"), state);

        // The code from the app redirect plus the original verifier are exchanged directly with
        // the auth double for tokens.
        const PlainReply exchanged = plainRequest(
            m_network, "POST", world.auth.url("/auth/v1/token", "grant_type=pkce"),
            {{"Content-Type", "application/json"},
             {"Accept", "application/json"},
             {"apikey", world.auth.apiKey()}},
            jsonBytes({{"auth_code", appQuery.queryItemValue("code")}, {"code_verifier", verifier}}));
        QCOMPARE(exchanged.status, 200);
        const QJsonObject session{{"access_token", json(exchanged).value("access_token")},
                                  {"refresh_token", json(exchanged).value("refresh_token")},
                                  {"auth_state", state}};
        const PlainReply completed = call(world, "POST", "/api/mac/oauth/session", {}, {}, session);
        QCOMPARE(completed.status, 200);
        QCOMPARE(json(completed).value("user").toObject().value("id").toString(), world.engineer);
        // The same session body a second time is refused with 400.
        QCOMPARE(call(world, "POST", "/api/mac/oauth/session", {}, {}, session).status, 400);
        QJsonObject withNull = session;
        withNull.insert("provider_refresh_token", QJsonValue::Null);
        QCOMPARE(call(world, "POST", "/api/mac/oauth/session", {}, {}, withNull).status, 400);

        // A refusal is forwarded as "error"; an unknown state is not forwarded at all.
        QUrl refused = callback;
        // A provider error added to the callback is passed on to the app as "error", with no code.
        refused.setQuery(callback.query() + "&error=access_denied");
        const QUrl back(QString::fromUtf8(*plainRequest(m_network, "GET", refused).header("Location")));
        QCOMPARE(QUrlQuery(back).queryItemValue("error"), QStringLiteral("access_denied"));
        QVERIFY(!QUrlQuery(back).hasQueryItem("code"));
        // A state the service never issued gets 400 instead of a redirect.
        QCOMPARE(plainRequest(
                     m_network, "GET",
                     world.service.url("/api/auth/native-callback", "auth_state=forged&mac_oauth=1&code=x"))
                     .status,
                 400);

        // With only "apple" configured, a google intent is refused.
        world.service.setOAuthProviders(QStringList{"apple"});
        QCOMPARE(call(world, "POST", "/api/auth/intent", {}, {}, intentBody).status, 400);
        // With no list set, config drops the `oauthProviders` field, and the google intent is
        // accepted again.
        world.service.setOAuthProviders(std::nullopt);
        QVERIFY(!json(call(world, "GET", "/api/mac/config")).contains("oauthProviders"));
        QCOMPARE(call(world, "POST", "/api/auth/intent", {}, {}, intentBody).status, 200);
    }
};

// A core application without GUI gives the event loop that the network manager and the doubles'
// servers need.
QTEST_GUILESS_MAIN(TestServiceDouble)
#include "TestServiceDouble.moc"
