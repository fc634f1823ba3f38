#include "client/DownloadRedirect.h"
#include "client/VelbrookClient.h"
#include "foundation/base/CancellationToken.h"
#include "foundation/base/HttpExchange.h"
#include "support/ClientRig.h"
#include "support/RunSync.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/stat.h>

using namespace velbrook;
using namespace velbrook::doubles;

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer holds freed memory back from reuse (256 MB of it by default), which the
// large download's memory check would count as the download's: keep that back small.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=8";
}
#endif

namespace {

enum class Op { sessions, roster, files, remove, preview, download };
enum class AccountState { unlocked, locked, lockedWithoutEngineers, withoutEngineers, unknown };

const QString unlockMessage = QStringLiteral("Unlock this account again to open its private files.");
const QString expiredLinkMessage = QStringLiteral("The download link expired. Try downloading again.");
const QString notDownloadedMessage = QStringLiteral("The file couldn’t be downloaded. Try again.");
const QByteArray oldTake = "the engineer's own earlier file";

// One Engineer (user) on booking 501 of Studio 7, which the same user owns, with one
// delivered file and one prep file (id 12); the account is stored, active and unlocked.
struct Fixture {
    test::ClientRig rig;
    QString userId;
    QString deliveredId;
    QByteArray prepBytes;

    Fixture()
    {
        userId = rig.world.seedEngineer(QStringLiteral("eng@example.com"), QStringLiteral("secret"),
                                        {.ownsStudio = true});
        FakeVelbrookService::Booking booking = rig.world.booking(501, 11, QStringLiteral("Mara"));
        const QString path = QStringLiteral("501/a/mix.wav");
        deliveredId = FakeVelbrookService::deliveredFileId(path);
        booking.files = {
            {deliveredId, QStringLiteral("mix.wav"), QStringLiteral("wav"), "RIFFmix", {}, {}, path}};
        prepBytes = QByteArray(300 * 1024, 'b') + "end";
        FakeVelbrookService::PrepItem prep;
        prep.id = 12;
        prep.name = QStringLiteral("beat.wav");
        prep.format = QStringLiteral("wav");
        prep.bytes = prepBytes;
        booking.prep = {prep};
        rig.service.addBooking(booking);
        rig.store->upsertAccount(account(AccountState::unlocked), true);
        rig.memoryVault.put(rig.issue(userId), userId);
    }

    StoredAccount account(AccountState state) const
    {
        StoredAccount stored = rig.account(userId);
        if (state == AccountState::unknown) {
            stored.id = QStringLiteral("someone-else");
        }
        if (state == AccountState::locked || state == AccountState::lockedWithoutEngineers) {
            stored.requiresPasswordOnSwitch = true;
            stored.interactiveUnlockExpiresAt = StoredAccount::distantPast();
        }
        if (state == AccountState::lockedWithoutEngineers || state == AccountState::withoutEngineers) {
            stored.engineers.clear();
        }
        return stored;
    }

    void store(AccountState state) const { rig.store->upsertAccount(account(state), true); }

    SessionPrepItem prepItem() const
    {
        SessionPrepItem item;
        item.id = 12;
        item.name = QStringLiteral("beat.wav");
        return item;
    }

    QByteArray linkJson(const QString &url, qint64 bookingId = 501,
                        const QString &fileId = QStringLiteral("prep:12"), qint64 expiresIn = 600) const
    {
        const QJsonObject link{{"bookingId", bookingId},
                               {"fileId", fileId},
                               {"url", url},
                               {"expiresAt", rig.clock.now().addSecs(expiresIn).toString(Qt::ISODate)}};
        return QJsonDocument(link).toJson(QJsonDocument::Compact);
    }

    QString mediaUrl(const QString &scheme = QStringLiteral("http"), const QString &userInfo = {}) const
    {
        // Built in two steps: "%2127" would read as the placeholder %21.
        return QStringLiteral("%1://%2").arg(scheme, userInfo) +
               QStringLiteral("127.0.0.1:%1/media/x").arg(rig.service.port());
    }

    int requestsTo(const QByteArray &method, const QString &path) const
    {
        return static_cast<int>(rig.service.requests(method, path).size());
    }
};

QCoro::Task<> perform(VelbrookClient &client, Op op, StoredAccount account, qint64 bookingID, QString fileID,
                      QUrl destination)
{
    switch (op) {
    case Op::sessions:
        co_await client.sessions(account, true);
        break;
    case Op::roster:
        co_await client.studioRoster(account.id, 7);
        break;
    case Op::files:
        co_await client.sessionFiles(account.id, bookingID);
        break;
    case Op::remove:
        co_await client.deleteSessionFile(account.id, bookingID, fileID);
        break;
    case Op::preview:
        co_await client.previewLink(account.id, bookingID, fileID);
        break;
    case Op::download: {
        SessionPrepItem item;
        item.id = 12;
        co_await client.downloadPrepFile(item, account.id, bookingID, destination);
        break;
    }
    }
}

QString hex(char digit, int count)
{
    return QString(count, QLatin1Char(digit));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

unsigned modeOf(const QString &path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Serves `total` bytes of a fixed pattern with status 200, generated as the socket
// drains, so the server itself holds at most a few megabytes.
class PatternServer : public QTcpServer {
public:
    static constexpr qint64 chunkSize = 64 * 1024;

    explicit PatternServer(qint64 total) : m_total(total)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_started && m_request.contains("\r\n\r\n")) {
                        m_started = true;
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                      QByteArray::number(m_total) + "\r\n\r\n");
                        pump(socket);
                    }
                });
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pump(socket); });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/media/big").arg(serverPort())); }
    QByteArray digest() const { return m_hash.result(); }
    const QByteArray &request() const { return m_request; }

private:
    void pump(QTcpSocket *socket)
    {
        while (m_sent < m_total && socket->bytesToWrite() < 4 * chunkSize) {
            QByteArray chunk(qMin(chunkSize, m_total - m_sent),
                             static_cast<char>((m_sent / chunkSize) % 251));
            m_hash.addData(chunk);
            m_sent += chunk.size();
            socket->write(chunk);
        }
    }

    qint64 m_total;
    qint64 m_sent = 0;
    bool m_started = false;
    QByteArray m_request;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// An https host on loopback that answers every request with a redirect to `location`. Its
// certificate, made by openssl for 127.0.0.1 when the server starts, is trusted by every
// connection this process makes from then on.
class TlsRedirector : public QSslServer {
public:
    explicit TlsRedirector(QByteArray location) : m_location(std::move(location))
    {
        QProcess openssl;
        openssl.setWorkingDirectory(m_folder.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"),
                       QStringLiteral("-out"), QStringLiteral("cert.pem"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            return;
        }
        const QList<QSslCertificate> certificate =
            QSslCertificate::fromPath(m_folder.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(m_folder.filePath(QStringLiteral("key.pem")));
        if (certificate.size() != 1 || !keyFile.open(QIODevice::ReadOnly)) {
            return;
        }
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(certificate.first());
        server.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        setSslConfiguration(server);
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(certificate.first());
        QSslConfiguration::setDefaultConfiguration(trusting);
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray &received = m_received[socket];
                    received += socket->readAll();
                    if (!received.contains("\r\n\r\n")) {
                        return;
                    }
                    received.clear();
                    ++m_requests;
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_location +
                                  "\r\nContent-Length: 0\r\n\r\n");
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }

    bool isReady() const { return isListening(); }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/media/x").arg(serverPort())); }
    int requests() const { return m_requests; }

private:
    QTemporaryDir m_folder;
    QByteArray m_location;
    QHash<QTcpSocket *, QByteArray> m_received;
    int m_requests = 0;
};

qint64 statusKilobytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(AccountState)

class TestSessionData : public QObject {
    Q_OBJECT

private slots:
    void refusalsSendNothing_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<AccountState>("state");
        QTest::addColumn<qint64>("bookingID");
        QTest::addColumn<QString>("fileID");
        QTest::addColumn<QString>("message");

        const QString valid = hex('a', 64);
        const QString deleteMessage = QStringLiteral("Choose a valid session file to delete.");
        QTest::newRow("sessions, locked")
            << Op::sessions << AccountState::locked << 501LL << valid << unlockMessage;
        QTest::newRow("sessions, locked and no Engineer")
            << Op::sessions << AccountState::lockedWithoutEngineers << 501LL << valid << unlockMessage;
        QTest::newRow("sessions, no Engineer")
            << Op::sessions << AccountState::withoutEngineers << 501LL << valid
            << QStringLiteral("Choose an Engineer account before loading sessions.");
        QTest::newRow("roster, account not stored")
            << Op::roster << AccountState::unknown << 501LL << valid << unlockMessage;
        QTest::newRow("files, booking 0") << Op::files << AccountState::unlocked << 0LL << valid
                                          << QStringLiteral("Choose a valid session to view its files.");
        QTest::newRow("files, booking -5") << Op::files << AccountState::unlocked << -5LL << valid
                                           << QStringLiteral("Choose a valid session to view its files.");
        QTest::newRow("delete, locked")
            << Op::remove << AccountState::locked << 501LL << valid << unlockMessage;
        QTest::newRow("delete, booking 0")
            << Op::remove << AccountState::unlocked << 0LL << valid << deleteMessage;
        QTest::newRow("delete, upper case")
            << Op::remove << AccountState::unlocked << 501LL << hex('A', 64) << deleteMessage;
        QTest::newRow("delete, 63 characters")
            << Op::remove << AccountState::unlocked << 501LL << hex('a', 63) << deleteMessage;
        QTest::newRow("delete, 65 characters")
            << Op::remove << AccountState::unlocked << 501LL << hex('a', 65) << deleteMessage;
        QTest::newRow("delete, trailing newline")
            << Op::remove << AccountState::unlocked << 501LL << valid + QLatin1Char('\n') << deleteMessage;
        QTest::newRow("delete, letter beyond f") << Op::remove << AccountState::unlocked << 501LL
                                                 << hex('a', 63) + QLatin1Char('g') << deleteMessage;
        QTest::newRow("preview, locked")
            << Op::preview << AccountState::locked << 501LL << QStringLiteral("prep:12") << unlockMessage;
        QTest::newRow("download, locked")
            << Op::download << AccountState::locked << 501LL << valid << unlockMessage;
    }

    void refusalsSendNothing()
    {
        QFETCH(Op, op);
        QFETCH(AccountState, state);
        QFETCH(qint64, bookingID);
        QFETCH(QString, fileID);
        QFETCH(QString, message);
        Fixture fixture;
        if (state != AccountState::unknown) {
            fixture.store(state);
        }
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("beat.wav"));
        writeFile(destination, oldTake);

        try {
            test::runSync(perform(*fixture.rig.client, op, fixture.account(state), bookingID, fileID,
                                  QUrl::fromLocalFile(destination)));
            QFAIL("expected a refusal");
        } catch (const VelbrookError &error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(fixture.rig.service.requests().size(), 0);
        QCOMPARE(fixture.rig.auth.requests().size(), 0);
        QCOMPARE(contents(destination), oldTake);
    }

    void sessionsAskForPrepOnlyWhenWanted_data()
    {
        QTest::addColumn<bool>("includePrep");
        QTest::addColumn<QString>("query");
        QTest::newRow("without prep") << false << QString();
        QTest::newRow("with prep") << true << QStringLiteral("includePrep=1");
    }

    void sessionsAskForPrepOnlyWhenWanted()
    {
        QFETCH(bool, includePrep);
        QFETCH(QString, query);
        Fixture fixture;
        const QList<EligibleSession> sessions =
            test::runSync(fixture.rig.client->sessions(fixture.account(AccountState::unlocked), includePrep));
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.first().id, 501);
        QCOMPARE(sessions.first().prepCounts.has_value(), includePrep);
        const auto sent = fixture.rig.service.requests("GET", QStringLiteral("/api/mac/sessions"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().query, query);
    }

    void rosterAndSessionFilesComeBackWhole()
    {
        Fixture fixture;
        const StudioRosterResponse roster =
            test::runSync(fixture.rig.client->studioRoster(fixture.userId, 7));
        QCOMPARE(roster.studio.id, 7);
        QCOMPARE(roster.engineers.size(), 1);
        QCOMPARE(fixture.rig.service.requests("GET", QStringLiteral("/api/mac/studio-roster")).first().query,
                 QStringLiteral("studioId=7"));

        const SessionFilesResponse files =
            test::runSync(fixture.rig.client->sessionFiles(fixture.userId, 501));
        QCOMPARE(files.session.id, 501);
        QCOMPARE(files.files.size(), 1);
        QCOMPARE(files.files.first().id, fixture.deliveredId);
        QVERIFY(files.prep);
        QCOMPARE(files.prep->first().id, 12);
        const auto sent = fixture.rig.service.requests("GET", QStringLiteral("/api/mac/sessions/501/files"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().query, QStringLiteral("includePrep=1"));
    }

    void deleteRemovesTheFile()
    {
        Fixture fixture;
        test::runSync(fixture.rig.client->deleteSessionFile(fixture.userId, 501, fixture.deliveredId));
        QCOMPARE(fixture.rig.service.booking(501)->files.size(), 0);
        const auto sent =
            fixture.rig.service.requests("DELETE", QStringLiteral("/api/engineer/session-files"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().query, QStringLiteral("booking_id=501&file_id=") + fixture.deliveredId);
    }

    void deleteFailsUnlessTheServiceSaysOk_data()
    {
        QTest::addColumn<bool>("firstRefused");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        const QString notDeleted = QStringLiteral("The file could not be deleted. Please try again.");
        QTest::newRow("ok false") << false << QByteArray(R"({"ok":false})") << notDeleted;
        QTest::newRow("ok false on the resend") << true << QByteArray(R"({"ok":false})") << notDeleted;
        QTest::newRow("ok missing") << false << QByteArray("{}")
                                    << QStringLiteral("Velbrook returned an unexpected response.");
    }

    void deleteFailsUnlessTheServiceSaysOk()
    {
        QFETCH(bool, firstRefused);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        Fixture fixture;
        const QString route = QStringLiteral("/api/engineer/session-files");
        if (firstRefused) {
            fixture.rig.service.script("DELETE", route, ScriptedAnswer::reply(401));
        }
        fixture.rig.service.script("DELETE", route, ScriptedAnswer::reply(200, answer));
        try {
            test::runSync(fixture.rig.client->deleteSessionFile(fixture.userId, 501, fixture.deliveredId));
            QFAIL("expected a failure");
        } catch (const VelbrookError &error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(fixture.requestsTo("DELETE", route), firstRefused ? 2 : 1);
    }

    void refusedTokenIsRefreshedOnceAndSentAgain_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("sends");

        const QString sessions = QStringLiteral("/api/mac/sessions");
        QTest::newRow("sessions, 401 then ok")
            << Op::sessions << QByteArray("GET") << sessions << 401 << 1 << 1 << 2;
        QTest::newRow("roster, 401 then ok")
            << Op::roster << QByteArray("GET") << QStringLiteral("/api/mac/studio-roster") << 401 << 1 << 1
            << 2;
        QTest::newRow("delete, 401 then ok")
            << Op::remove << QByteArray("DELETE") << QStringLiteral("/api/engineer/session-files") << 401 << 1
            << 1 << 2;
        QTest::newRow("sessions, 401 twice")
            << Op::sessions << QByteArray("GET") << sessions << 401 << 2 << 1 << 2;
        QTest::newRow("sessions, 403") << Op::sessions << QByteArray("GET") << sessions << 403 << 1 << 0 << 1;
    }

    void refusedTokenIsRefreshedOnceAndSentAgain()
    {
        QFETCH(Op, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(int, times);
        QFETCH(int, refreshes);
        QFETCH(int, sends);
        Fixture fixture;
        fixture.rig.service.script(method, route, ScriptedAnswer::reply(status), times);

        bool unauthorized = false;
        bool refused = false;
        try {
            test::runSync(perform(*fixture.rig.client, op, fixture.account(AccountState::unlocked), 501,
                                  fixture.deliveredId, {}));
        } catch (const APIRequestError &) {
            unauthorized = true;
        } catch (const VelbrookError &error) {
            QCOMPARE(error.errorCase(), VelbrookError::Case::authorization);
            refused = true;
        }
        QCOMPARE(unauthorized, status == 401 && times == 2);
        QCOMPARE(refused, status == 403);
        QCOMPARE(fixture.rig.grants(QStringLiteral("refresh_token")), refreshes);
        const auto sent = fixture.rig.service.requests(method, route);
        QCOMPARE(sent.size(), sends);
        if (sends == 2) {
            QVERIFY(sent[0].header("Authorization") != sent[1].header("Authorization"));
            QCOMPARE(sent[0].query, sent[1].query);
        }
    }

    void previewLinkTellsPrepFromDeliveredFiles_data()
    {
        QTest::addColumn<QString>("fileID");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("prep 12") << QStringLiteral("prep:12") << QStringLiteral("prep")
                                 << QByteArray(R"({"action":"play","prepId":12})");
        QTest::newRow("prep +7") << QStringLiteral("prep:+7") << QStringLiteral("prep")
                                 << QByteArray(R"({"action":"play","prepId":7})");
        QTest::newRow("prep -3") << QStringLiteral("prep:-3") << QStringLiteral("prep")
                                 << QByteArray(R"({"action":"play","prepId":-3})");
        QTest::newRow("prefix alone")
            << QStringLiteral("prep:") << QStringLiteral("preview") << QByteArray(R"({"fileId":"prep:"})");
        QTest::newRow("letters") << QStringLiteral("prep:1a") << QStringLiteral("preview")
                                 << QByteArray(R"({"fileId":"prep:1a"})");
        QTest::newRow("space") << QStringLiteral("prep: 5") << QStringLiteral("preview")
                               << QByteArray(R"({"fileId":"prep: 5"})");
        QTest::newRow("beyond 64 bits")
            << QStringLiteral("prep:99999999999999999999") << QStringLiteral("preview")
            << QByteArray(R"({"fileId":"prep:99999999999999999999"})");
        QTest::newRow("delivered file") << hex('c', 64) << QStringLiteral("preview")
                                        << QByteArray(R"({"fileId":")") + hex('c', 64).toLatin1() + "\"}";
    }

    void previewLinkTellsPrepFromDeliveredFiles()
    {
        QFETCH(QString, fileID);
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        Fixture fixture;
        // Returned as received: checking the link is the player's job.
        const QByteArray answer = fixture.linkJson(QStringLiteral("HTTPS://cdn.example.com/a.wav"), 777,
                                                   QStringLiteral("elsewhere"));
        fixture.rig.service.script("POST", QStringLiteral("/api/mac/sessions/501/files/*"),
                                   ScriptedAnswer::reply(200, answer));

        const SessionAudioPreviewLink link =
            test::runSync(fixture.rig.client->previewLink(fixture.userId, 501, fileID));
        QCOMPARE(link.bookingId, 777);
        QCOMPARE(link.urlText, QStringLiteral("HTTPS://cdn.example.com/a.wav"));
        const auto sent =
            fixture.rig.service.requests("POST", QStringLiteral("/api/mac/sessions/501/files/*"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, QStringLiteral("/api/mac/sessions/501/files/") + endpoint);
        QCOMPARE(sent.first().body, body);
    }

    void downloadWritesTheWholeFileWithoutTheClientsCredentials_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<unsigned>("umask");
        QTest::addColumn<unsigned>("mode");
        // A new file is made as any download is, by the user's umask; a replaced one keeps its own.
        QTest::newRow("new file, umask 022") << false << 022u << 0644u;
        QTest::newRow("new file, umask 027") << false << 027u << 0640u;
        QTest::newRow("existing file") << true << 022u << 0640u;
    }

    void downloadWritesTheWholeFileWithoutTheClientsCredentials()
    {
        QFETCH(bool, replacing);
        QFETCH(unsigned, umask);
        QFETCH(unsigned, mode);
        const mode_t before = ::umask(umask);
        const auto restore = qScopeGuard([before] { ::umask(before); });
        Fixture fixture;
        // A cookie the client's own network manager would send along.
        fixture.rig.network.cookieJar()->setCookiesFromUrl({QNetworkCookie("session", "private")},
                                                           fixture.rig.service.baseUrl());
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("beat.wav"));
        if (replacing) {
            writeFile(destination, oldTake + QByteArray(400 * 1024, 'o'));
            QFile::setPermissions(destination,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        }

        test::runSync(fixture.rig.client->downloadPrepFile(fixture.prepItem(), fixture.userId, 501,
                                                           QUrl::fromLocalFile(destination)));
        QCOMPARE(contents(destination), fixture.prepBytes);
        QCOMPARE(modeOf(destination), mode);
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("beat.wav")});
        const auto links =
            fixture.rig.service.requests("POST", QStringLiteral("/api/mac/sessions/501/files/prep"));
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().body, QByteArray(R"({"action":"download","prepId":12})"));
        const auto media = fixture.rig.service.requests("GET", QStringLiteral("/media/*"));
        QCOMPARE(media.size(), 1);
        QVERIFY(!media.first().hasHeader("Authorization"));
        QVERIFY(!media.first().hasHeader("Cookie"));
        // The file's own bytes, countable against the announced length.
        QCOMPARE(media.first().header("Accept-Encoding"), std::optional<QByteArray>("identity"));
    }

    void downloadRefusalsLeaveTheDestination_data()
    {
        QTest::addColumn<QString>("linkUrl"); // empty: the service's own link
        QTest::addColumn<qint64>("linkBooking");
        QTest::addColumn<QString>("linkFile");
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<int>("mediaStatus"); // 0: the service's own answer; 200: a compressed one
        QTest::addColumn<QString>("message");

        const QString prep12 = QStringLiteral("prep:12");
        const QString fine = QStringLiteral("http://127.0.0.1/");
        QTest::newRow("another prep file")
            << fine << 501LL << QStringLiteral("prep:13") << 600LL << 0 << expiredLinkMessage;
        QTest::newRow("another booking") << fine << 502LL << prep12 << 600LL << 0 << expiredLinkMessage;
        QTest::newRow("HTTPS in capitals") << QStringLiteral("HTTPS://cdn.example.com/beat.wav") << 501LL
                                           << prep12 << 600LL << 0 << expiredLinkMessage;
        QTest::newRow("http to a public host") << QStringLiteral("http://cdn.example.com/beat.wav") << 501LL
                                               << prep12 << 600LL << 0 << expiredLinkMessage;
        QTest::newRow("user info") << QStringLiteral("userinfo") << 501LL << prep12 << 600LL << 0
                                   << expiredLinkMessage;
        QTest::newRow("expired") << fine << 501LL << prep12 << 0LL << 0 << expiredLinkMessage;
        QTest::newRow("206 answer") << QString() << 0LL << QString() << 0LL << 206 << notDownloadedMessage;
        QTest::newRow("204 answer") << QString() << 0LL << QString() << 0LL << 204 << notDownloadedMessage;
        // The https host answers with a redirect to the service's own plain http.
        QTest::newRow("https redirecting to http")
            << QStringLiteral("https redirect") << 501LL << prep12 << 600LL << 0 << notDownloadedMessage;
        QTest::newRow("500 answer") << QString() << 0LL << QString() << 0LL << 500 << notDownloadedMessage;
        QTest::newRow("compressed answer")
            << QString() << 0LL << QString() << 0LL << 200 << notDownloadedMessage;
    }

    void downloadRefusalsLeaveTheDestination()
    {
        QFETCH(QString, linkUrl);
        QFETCH(qint64, linkBooking);
        QFETCH(QString, linkFile);
        QFETCH(qint64, expiresIn);
        QFETCH(int, mediaStatus);
        QFETCH(QString, message);
        Fixture fixture;
        std::optional<TlsRedirector> secure;
        if (linkUrl == u"https redirect") {
            secure.emplace(fixture.rig.service.url(QStringLiteral("/media/x")).toEncoded());
            QVERIFY2(secure->isReady(), "openssl made no certificate, or no port was free");
        }
        if (!linkUrl.isEmpty()) {
            const QString url = linkUrl == QLatin1String("userinfo")
                                    ? fixture.mediaUrl(QStringLiteral("http"), QStringLiteral("user:secret@"))
                                : linkUrl.startsWith(QLatin1String("http://127.0.0.1")) ? fixture.mediaUrl()
                                : secure                                                 ? secure->url().toString()
                                                                                        : linkUrl;
            fixture.rig.service.script(
                "POST", QStringLiteral("/api/mac/sessions/501/files/prep"),
                ScriptedAnswer::reply(200, fixture.linkJson(url, linkBooking, linkFile, expiresIn)));
        }
        if (mediaStatus != 0) {
            QList<QPair<QByteArray, QByteArray>> headers;
            if (mediaStatus == 200) {
                headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
            }
            fixture.rig.service.script(
                "GET", QStringLiteral("/media/*"),
                ScriptedAnswer::reply(mediaStatus, mediaStatus == 204 ? "" : "partial", headers));
        }
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("beat.wav"));
        writeFile(destination, oldTake);

        try {
            test::runSync(fixture.rig.client->downloadPrepFile(fixture.prepItem(), fixture.userId, 501,
                                                               QUrl::fromLocalFile(destination)));
            QFAIL("expected a refusal");
        } catch (const VelbrookError &error) {
            QCOMPARE(error.errorCase(), VelbrookError::Case::server);
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(contents(destination), oldTake);
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("beat.wav")});
        // A refused link is never fetched, nor a refused redirect followed.
        QCOMPARE(fixture.requestsTo("GET", QStringLiteral("/media/*")), mediaStatus != 0 ? 1 : 0);
        if (secure) {
            QCOMPARE(secure->requests(), 1);
        }
    }

    void redirectTargets_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("expected"); // empty: not followed

        const QString secure = QStringLiteral("https://cdn.example.com/media/a?sig=1");
        const QString local = QStringLiteral("http://127.0.0.1:8080/media/a");
        QTest::newRow("https to https") << secure << QByteArray("https://eu.example.net/b.wav")
                                        << QStringLiteral("https://eu.example.net/b.wav");
        QTest::newRow("relative") << secure << QByteArray("/media/b?sig=2")
                                  << QStringLiteral("https://cdn.example.com/media/b?sig=2");
        QTest::newRow("loopback http to https")
            << local << QByteArray("https://cdn.example.com/b") << QStringLiteral("https://cdn.example.com/b");
        QTest::newRow("loopback http to loopback http")
            << local << QByteArray("http://localhost:9090/b") << QStringLiteral("http://localhost:9090/b");
        QTest::newRow("https to http") << secure << QByteArray("http://cdn.example.com/b") << QString();
        QTest::newRow("https to loopback http") << secure << QByteArray("http://127.0.0.1/b") << QString();
        QTest::newRow("loopback http to public http")
            << local << QByteArray("http://cdn.example.com/b") << QString();
        QTest::newRow("user and password")
            << secure << QByteArray("https://user:secret@cdn.example.com/b") << QString();
        QTest::newRow("user name only") << secure << QByteArray("//user@cdn.example.com/b") << QString();
        QTest::newRow("file") << secure << QByteArray("file:///etc/passwd") << QString();
        QTest::newRow("ftp") << secure << QByteArray("ftp://cdn.example.com/b") << QString();
        QTest::newRow("no host") << secure << QByteArray("https:///b") << QString();
        QTest::newRow("no Location") << secure << QByteArray() << QString();
        QTest::newRow("not a URL") << secure << QByteArray("https://cdn.example.com/a b") << QString();
    }

    void redirectTargets()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, location);
        QFETCH(QString, expected);
        const std::optional<QUrl> target = DownloadRedirect::target(QUrl(from), location);
        QCOMPARE(target ? target->toString() : QString(), expected);
    }

    void downloadFollowsRedirects_data()
    {
        QTest::addColumn<int>("redirects"); // the first to another host, the rest within it
        QTest::addColumn<QString>("last");   // that host's answer after them: "file", "206", "short"
        QTest::addColumn<QString>("outcome"); // "saved", a message, or "transport"

        QTest::newRow("one redirect") << 1 << QStringLiteral("file") << QStringLiteral("saved");
        QTest::newRow("a chain of 5") << 5 << QStringLiteral("file") << QStringLiteral("saved");
        QTest::newRow("a chain of 6") << 6 << QStringLiteral("file") << notDownloadedMessage;
        QTest::newRow("to a host answering 206") << 1 << QStringLiteral("206") << notDownloadedMessage;
        QTest::newRow("to a host whose body falls short")
            << 1 << QStringLiteral("short") << QStringLiteral("transport");
    }

    void downloadFollowsRedirects()
    {
        QFETCH(int, redirects);
        QFETCH(QString, last);
        QFETCH(QString, outcome);
        Fixture fixture;
        FakeStorageServer &other = fixture.rig.storage;
        const QString moved = QStringLiteral("/moved/beat.wav");
        // Every hop sets a cookie: none may come back on the next.
        const auto redirect = [](const QByteArray &location) {
            return ScriptedAnswer::reply(302, {}, {{"Location", location}, {"Set-Cookie", "hop=1; Path=/"}});
        };
        fixture.rig.service.script("GET", QStringLiteral("/media/*"), redirect(other.url(moved).toEncoded()));
        if (redirects > 1) {
            other.script("GET", moved, redirect(moved.toLatin1()), redirects - 1);
        }
        const qint64 size = fixture.prepBytes.size();
        const ScriptedAnswer answer =
            last == u"file"  ? ScriptedAnswer::reply(200, fixture.prepBytes)
            : last == u"206" ? ScriptedAnswer::reply(206, fixture.prepBytes.left(1000),
                                                     {{"Content-Range", "bytes 0-999/" + QByteArray::number(size)}})
                             : ScriptedAnswer::garbage("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) +
                                                       "\r\n\r\n" + fixture.prepBytes.left(1000));
        other.script("GET", moved, answer, DoubleHttpServer::always);
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("beat.wav"));
        writeFile(destination, oldTake);

        QString result = QStringLiteral("saved");
        try {
            test::runSync(fixture.rig.client->downloadPrepFile(fixture.prepItem(), fixture.userId, 501,
                                                               QUrl::fromLocalFile(destination)));
        } catch (const VelbrookError &error) {
            result = error.message();
        } catch (const HttpTransportError &) {
            result = QStringLiteral("transport");
        }
        QCOMPARE(result, outcome);
        QCOMPARE(contents(destination), outcome == u"saved" ? fixture.prepBytes : oldTake);
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("beat.wav")});
        QList<RecordedRequest> hops = fixture.rig.service.requests("GET", QStringLiteral("/media/*"));
        hops += other.requests("GET", moved);
        // The link and the redirects allowed, no more: the sixth is not followed. (Qt may
        // send a GET again whose connection closes before the whole answer.)
        const qsizetype allowed = qMin(redirects, DownloadRedirect::maxHops) + 1;
        if (last == u"short") {
            QVERIFY(hops.size() >= allowed);
        } else {
            QCOMPARE(hops.size(), allowed);
        }
        for (const RecordedRequest &hop : hops) {
            QVERIFY(!hop.hasHeader("Authorization"));
            QVERIFY(!hop.hasHeader("Cookie"));
        }
    }

    void downloadInterruptionsLeaveTheDestination_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::newRow("account locks during the transfer") << QStringLiteral("lock");
        QTest::newRow("cancelled during the transfer") << QStringLiteral("cancel");
        QTest::newRow("cancelled before the transfer") << QStringLiteral("cancel early");
        QTest::newRow("body cut off") << QStringLiteral("cut");
    }

    void downloadInterruptionsLeaveTheDestination()
    {
        QFETCH(QString, interruption);
        Fixture fixture;
        auto cancellation = CancellationToken::create();
        if (interruption == QLatin1String("cancel early")) {
            cancellation->cancel();
        }
        if (interruption == QLatin1String("cut")) {
            // Every time: Qt sends the request again when the close reaches it before the answer.
            fixture.rig.service.script("GET", QStringLiteral("/media/*"),
                                       ScriptedAnswer::cutAfter(100 * 1024), DoubleHttpServer::always);
        }
        connect(&fixture.rig.service, &DoubleHttpServer::requestReceived, this,
                [&](const RecordedRequest &request) {
                    if (!request.path.startsWith(QLatin1String("/media/"))) {
                        return;
                    }
                    if (interruption == QLatin1String("lock")) {
                        fixture.rig.store->markNeedsReauthentication(fixture.userId);
                    } else if (interruption == QLatin1String("cancel")) {
                        cancellation->cancel();
                    }
                });
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("beat.wav"));
        writeFile(destination, oldTake);

        QString outcome;
        try {
            test::runSync(fixture.rig.client->downloadPrepFile(
                fixture.prepItem(), fixture.userId, 501, QUrl::fromLocalFile(destination), cancellation));
        } catch (const VelbrookError &error) {
            outcome = error.message();
        } catch (const CancellationError &) {
            outcome = QStringLiteral("cancelled");
        } catch (const HttpTransportError &) {
            outcome = QStringLiteral("transport");
        }
        const QString expected = interruption == QLatin1String("lock")  ? unlockMessage
                                 : interruption == QLatin1String("cut") ? QStringLiteral("transport")
                                                                        : QStringLiteral("cancelled");
        QCOMPARE(outcome, expected);
        QCOMPARE(contents(destination), oldTake);
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("beat.wav")});
        const int fetched = fixture.requestsTo("GET", QStringLiteral("/media/*"));
        if (interruption == QLatin1String("cut")) {
            QVERIFY(fetched >= 1);
        } else {
            QCOMPARE(fetched, interruption == QLatin1String("cancel early") ? 0 : 1);
        }
    }

    // Now and then Qt ends such an answer with status 200 and no error, the body a third of
    // its announced length (here about one try in a few hundred): every try must fail and
    // leave the earlier file as it was.
    void cutOffDownloadNeverReplacesTheDestination()
    {
        Fixture fixture;
        fixture.rig.service.script("GET", QStringLiteral("/media/*"), ScriptedAnswer::cutAfter(100 * 1024),
                                   DoubleHttpServer::always);
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("beat.wav"));
        writeFile(destination, oldTake);

        for (int attempt = 1; attempt <= 400; ++attempt) {
            QString outcome = QStringLiteral("saved");
            try {
                test::runSync(fixture.rig.client->downloadPrepFile(fixture.prepItem(), fixture.userId, 501,
                                                                   QUrl::fromLocalFile(destination)));
            } catch (const HttpTransportError &error) {
                outcome = error.kind() == HttpTransportError::Kind::connectionFailed
                              ? QStringLiteral("connection failed")
                              : QStringLiteral("other transport failure");
            } catch (const std::exception &error) {
                outcome = QString::fromUtf8(error.what());
            }
            QVERIFY2(outcome == u"connection failed",
                     qPrintable(QStringLiteral("attempt %1: %2").arg(attempt).arg(outcome)));
            QCOMPARE(contents(destination), oldTake);
            QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("beat.wav")});
        }
    }

    void largeDownloadStreamsToDisk()
    {
        constexpr qint64 size = 200LL * 1024 * 1024;
        Fixture fixture;
        PatternServer source(size);
        fixture.rig.service.script("POST", QStringLiteral("/api/mac/sessions/501/files/prep"),
                                   ScriptedAnswer::reply(200, fixture.linkJson(source.url().toString())));
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("beat.wav"));

        // Start the high-water mark from here where the kernel allows it.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const qint64 before = reset ? statusKilobytes("VmRSS") : statusKilobytes("VmHWM");
        test::runSync(fixture.rig.client->downloadPrepFile(fixture.prepItem(), fixture.userId, 501,
                                                           QUrl::fromLocalFile(destination)),
                      std::chrono::seconds(90));
        const qint64 peakGrowth = statusKilobytes("VmHWM") - before;
        qInfo("200 MB prep download: peak resident memory grew by %lld KiB (%s)", peakGrowth,
              reset ? "high-water mark reset before" : "against the earlier high-water mark");

        QVERIFY(before > 0);
        QVERIFY2(peakGrowth < 48 * 1024, "the download held far more than a buffer in memory");
        QCOMPARE(QFileInfo(destination).size(), size);
        QCOMPARE(fileDigest(destination), source.digest());
        QVERIFY(!source.request().contains("Authorization"));
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("beat.wav")});
    }
};

QTEST_GUILESS_MAIN(TestSessionData)
#include "TestSessionData.moc"
