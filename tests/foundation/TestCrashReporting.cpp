/*
 * Exercises crash reporting end to end: the scrub that strips personal data from events, the
 * option setup, the mapping of failures to reported errors, refusal to start without an acceptable
 * endpoint, and delivery to a loopback HTTP receiver. EnvelopeReceiver records each request, and
 * its events() unpacks envelope bodies so tests can inspect the event JSON. Qt Test runs the slots
 * in declaration order, and the tests rely on that order. The no-endpoint rows run before the
 * first successful start. From then on the process stays started with m_receiver as its endpoint
 * and "mac-native" as its surface. The final test runs a separate child program that crashes and
 * then restarts twice.
 */
#include "foundation/base/CancellationToken.h"
#include "foundation/crash/CrashReporter.h"
#include "foundation/crash/CrashReporting.h"
#include "foundation/crash/HangWatchdog.h"
#include "foundation/base/ReportableError.h"
#include "foundation/base/VelbrookError.h"
#include "support/TemporaryContainer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <memory>

using namespace velbrook;
using namespace std::chrono_literals;

namespace velbrook {
// Lets QCOMPARE print a CrashEvent on mismatch as compact JSON; QTest frees the returned string
// with delete[], which is why the copy is made with qstrdup.
char *toString(const CrashEvent &event)
{
    return qstrdup(QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact).constData());
}
} // namespace velbrook

// Registration is needed so these types can serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(velbrook::CrashEvent)
Q_DECLARE_METATYPE(velbrook::ReportedError)
Q_DECLARE_METATYPE(std::shared_ptr<const std::exception>)

namespace {
// One parsed request, filled by EnvelopeReceiver::take once its headers and full body have
// arrived; take lower-cases header names, so lookups must use lower case.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// A minimal HTTP/1.1 endpoint on loopback that records every request and answers 200.
class EnvelopeReceiver : public QTcpServer {
public:
    // Listens on an ephemeral loopback port, so tests read the port through endpoint() rather than
    // fixing one.
    EnvelopeReceiver()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, because one newConnection signal can stand for
            // several sockets.
            while (QTcpSocket *socket = nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                // Each socket gets its own shared buffer, because a request may arrive over
                // several readyRead signals; it is replied to and closed only once take() reports
                // a complete request.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (take(*buffer)) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                        socket->disconnectFromHost();
                    }
                });
                // Sockets delete themselves after the reply closes them, so the receiver keeps no
                // socket objects, only the parsed requests.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Places the key in the URL's user part and the project as its path on the receiver's port;
    // the tests later expect project 42 to turn into the request path /api/42/envelope/ and the
    // key to appear in the auth header.
    QString endpoint(const QString &key = QStringLiteral("a1b2c3"),
                     const QString &project = QStringLiteral("42")) const
    {
        return QStringLiteral("http://%1@127.0.0.1:%2/%3").arg(key).arg(serverPort()).arg(project);
    }

    // The event payloads received so far; an envelope that is not well formed fails the test.
    QList<QJsonObject> events() const
    {
        // Each body is read as newline-separated lines: an envelope header, then an item header
        // whose "length" must equal the byte count of the third line, then the event JSON. Only
        // the first item is read. Any bad envelope empties the whole result, so value(0) gives an
        // empty object and the caller's comparisons fail.
        QList<QJsonObject> payloads;
        for (const ReceivedRequest &request : requests) {
            const QList<QByteArray> lines = request.body.split('\n');
            if (lines.size() < 3) {
                qWarning("envelope with fewer than three lines");
                return {};
            }
            const QJsonObject item = QJsonDocument::fromJson(lines[1]).object();
            if (item.value(QStringLiteral("type")) != QStringLiteral("event") ||
                item.value(QStringLiteral("length")).toInteger() != lines[2].size()) {
                qWarning("envelope item header does not describe its payload");
                return {};
            }
            payloads.append(QJsonDocument::fromJson(lines[2]).object());
        }
        return payloads;
    }

    QList<ReceivedRequest> requests;

private:
    // Returns false until the blank line ending the headers and then Content-Length bytes of body
    // are buffered. Example: "\r\n\r\n" found at index 100 with Content-Length 50 needs at least
    // 154 bytes; the body is bytes 104 to 153.
    bool take(const QByteArray &buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return false;
        }
        ReceivedRequest request;
        // Splitting on '\n' leaves a trailing '\r' on each line; trimmed() removes it before
        // parsing.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        request.method = start.value(0);
        request.path = start.value(1);
        // Starts at 1 to skip the request line already split into method and path.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
        // A request without Content-Length gives 0 here, so it counts as complete with an empty
        // body.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        // The 4 counts the "\r\n\r\n" separator between headers and body.
        if (buffer.size() < end + 4 + length) {
            return false;
        }
        request.body = buffer.mid(end + 4, length);
        requests.append(request);
        return true;
    }
};

// Fixed id, timestamp, release and environment let scrubbed events compare equal to expected ones;
// the base event carries no personal data and no tags.
CrashEvent baseEvent()
{
    CrashEvent event;
    event.eventId = QStringLiteral("0123456789abcdef0123456789abcdef");
    event.timestamp = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    event.release = QStringLiteral("velbrook@1.0");
    event.environment = QStringLiteral("production");
    return event;
}

// An event carrying personal data in every field that can hold it.
CrashEvent personalEvent()
{
    CrashEvent event = baseEvent();
    event.user = QJsonObject{{QStringLiteral("email"), QStringLiteral("ana@example.com")}};
    event.extra = QJsonObject{{QStringLiteral("file"), QStringLiteral("/home/ana/Sessions/Vox_Take3.wav")}};
    event.request = QJsonObject{{QStringLiteral("url"), QStringLiteral("https://files.example/home/ana/x")}};
    event.breadcrumbs = {QJsonObject{{QStringLiteral("message"), QStringLiteral("opened Vox_Take3.wav")}}};
    event.serverName = QStringLiteral("ana-laptop");
    event.message = QStringLiteral("Upload of /home/ana/Sessions/Vox_Take3.wav failed");
    event.exceptions = {{QStringLiteral("TUSUploadError"), QStringLiteral("Vox_Take3.wav was rejected")}};
    // The device context mixes fields the scrub tests expect removed (name, id) with one they
    // expect kept (model).
    event.contexts = {
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ana’s desk")},
                                               {QStringLiteral("id"), QStringLiteral("ABCD-1234")},
                                               {QStringLiteral("model"), QStringLiteral("ThinkPad")}}}};
    return event;
}

// Both a std::exception and a ReportableError that supplies its own code, 3, which failureReport
// must use unchanged; its message holds a path that must not reach the report.
class CodedError : public std::runtime_error, public ReportableError {
public:
    CodedError() : std::runtime_error("offset mismatch at /home/ana/a.wav") {}
    int reportedCode() const override { return 3; }
};

// Lists the pending crash files under the given cache home; a directory that was never created
// simply yields an empty list.
QStringList pendingFiles(const QString &cacheHome)
{
    return QDir(cacheHome + QStringLiteral("/velbrook/crashes")).entryList(QDir::Files);
}
} // namespace

class TestCrashReporting : public QObject {
    Q_OBJECT

private:
    // Installed as XDG_CACHE_HOME in initTestCase, so the test can check that nothing was written
    // under it.
    QTemporaryDir m_cache;
    // Becomes the process-wide endpoint in startsOnceWithTheFirstSurface; later tests clear its
    // requests before counting.
    EnvelopeReceiver m_receiver;

private slots:
    // The variable must be set before any reporting starts, so every cache file the reporter
    // writes lands in m_cache.
    void initTestCase()
    {
        QVERIFY(m_receiver.isListening());
        qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
    }

    // Each row pairs an input event with its expected scrubbed form; every expected event is built
    // from plain, which carries the surface tag "mac-native" that scrub forces on.
    void scrub_data()
    {
        QTest::addColumn<CrashEvent>("event");
        QTest::addColumn<CrashEvent>("expected");
        const QString surface = QStringLiteral("mac-native");
        CrashEvent plain = baseEvent();
        plain.tags = {{QStringLiteral("surface"), surface}};

        CrashEvent personal = personalEvent();
        // Exceptions and contexts are cleared so this row isolates the top-level personal fields;
        // the expected result is the base event plus the surface tag.
        personal.exceptions.clear();
        personal.contexts.clear();
        QTest::newRow("user, extra, request, breadcrumbs, server name and message removed")
            << personal << plain;

        // Exception values are replaced by their type names, while the signal entry's mechanism
        // fields (type "signal", not handled) must come through unchanged.
        CrashEvent thrown = baseEvent();
        thrown.exceptions = {
            {QStringLiteral("VelbrookError"), QStringLiteral("Mix_Final_v3.wav is empty")},
            {QStringLiteral("SIGSEGV"), QStringLiteral("at /home/ana/x"), QStringLiteral("signal"), false}};
        CrashEvent typeNames = plain;
        typeNames.exceptions = {
            {QStringLiteral("VelbrookError"), QStringLiteral("VelbrookError")},
            {QStringLiteral("SIGSEGV"), QStringLiteral("SIGSEGV"), QStringLiteral("signal"), false}};
        QTest::newRow("exception values replaced by type names") << thrown << typeNames;

        // The os context, with a numeric id, is kept whole, which shows that name and id are
        // removed only from the device context.
        const QJsonObject os{{QStringLiteral("name"), QStringLiteral("debian")}, {QStringLiteral("id"), 7}};
        CrashEvent device = baseEvent();
        device.contexts = {
            {QStringLiteral("device"), personalEvent().contexts.value(QStringLiteral("device"))},
            {QStringLiteral("os"), os}};
        CrashEvent modelOnly = plain;
        modelOnly.contexts = {
            {QStringLiteral("device"), QJsonObject{{QStringLiteral("model"), QStringLiteral("ThinkPad")}}},
            {QStringLiteral("os"), os}};
        QTest::newRow("device keeps only what is not name or id, other contexts kept") << device << modelOnly;

        // A device context holding only name and id leaves an empty device object, not a missing
        // key.
        CrashEvent nameAndId = baseEvent();
        nameAndId.contexts = {
            {QStringLiteral("device"), QJsonObject{{QStringLiteral("name"), QStringLiteral("a")},
                                                   {QStringLiteral("id"), QStringLiteral("b")}}}};
        CrashEvent emptyDevice = plain;
        emptyDevice.contexts = {{QStringLiteral("device"), QJsonObject()}};
        QTest::newRow("device of only name and id") << nameAndId << emptyDevice;

        // An existing surface tag ("web") is overwritten and the unrelated build tag is kept.
        CrashEvent tagged = baseEvent();
        tagged.tags = {{QStringLiteral("surface"), QStringLiteral("web")},
                       {QStringLiteral("build"), QStringLiteral("7")}};
        CrashEvent retagged = plain;
        retagged.tags.insert(QStringLiteral("build"), QStringLiteral("7"));
        QTest::newRow("surface tag forced, other tags kept") << tagged << retagged;
    }

    void scrub()
    {
        QFETCH(CrashEvent, event);
        QFETCH(CrashEvent, expected);
        QCOMPARE(CrashReporting::scrub(event, QStringLiteral("mac-native")), expected);
    }

    // configure must disable default personal data, enable hang tracking at 3000 ms, and install a
    // beforeSend hook equal to scrub with the surface passed here.
    void optionsThatShapeWhatIsSent()
    {
        CrashReporterOptions options;
        const QString dsn = QStringLiteral("https://k@errors.example/7");
        CrashReporting::configure(options, dsn, QStringLiteral("mac-share-extension"));
        QCOMPARE(options.endpoint, dsn);
        QCOMPARE(options.environment, QStringLiteral("production"));
        QVERIFY(!options.sendDefaultPersonalData);
        QVERIFY(options.appHangTracking);
        QCOMPARE(options.appHangThreshold, 3000ms);
        QVERIFY(options.beforeSend);
        const CrashEvent sent = options.beforeSend(personalEvent());
        QCOMPARE(sent, CrashReporting::scrub(personalEvent(), QStringLiteral("mac-share-extension")));
    }

    // The expected report is domain "Velbrook." plus the operation and description "<operation>
    // failed", whatever the error's message. The codes are 4 for the network VelbrookError, 6 for
    // the storage one, the error's own code for a ReportableError and 0 otherwise.
    void failureReport_data()
    {
        QTest::addColumn<std::shared_ptr<const std::exception>>("error");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<ReportedError>("expected");
        QTest::newRow("network") << std::shared_ptr<const std::exception>(
                                        std::make_shared<VelbrookError>(VelbrookError::network(
                                            QStringLiteral("No route to ana@example.com"))))
                                 << "file_delivery"
                                 << ReportedError{"Velbrook.file_delivery", 4, "file_delivery failed"};
        QTest::newRow("storage") << std::shared_ptr<const std::exception>(std::make_shared<VelbrookError>(
                                        VelbrookError::storage(QStringLiteral("x"))))
                                 << "delivery_queue"
                                 << ReportedError{"Velbrook.delivery_queue", 6, "delivery_queue failed"};
        QTest::newRow("error with its own code")
            << std::shared_ptr<const std::exception>(std::make_shared<CodedError>()) << "file_delivery"
            << ReportedError{"Velbrook.file_delivery", 3, "file_delivery failed"};
        QTest::newRow("any other error")
            << std::shared_ptr<const std::exception>(std::make_shared<CancellationError>())
            << "finder_handoff" << ReportedError{"Velbrook.finder_handoff", 0, "finder_handoff failed"};
    }

    void failureReport()
    {
        QFETCH(std::shared_ptr<const std::exception>, error);
        QFETCH(QString, operation);
        QFETCH(ReportedError, expected);
        // Dereferencing the shared_ptr passes a base reference to the real object, so
        // failureReport can tell the derived types apart.
        const ReportedError report = CrashReporting::failureReport(*error, operation);
        QCOMPARE(report.domain, expected.domain);
        QCOMPARE(report.code, expected.code);
        QCOMPARE(report.description, expected.description);
    }

    // Runs before any start below: the started flag is process-wide and never cleared.
    void staysOffWithoutASafeEndpoint_data()
    {
        // Every row is a value start must refuse: scheme matching is case-sensitive, whitespace is
        // not trimmed, a key and a project are both required, and plain http is refused for a
        // public host, while later tests use http to loopback successfully.
        QTest::addColumn<QJsonValue>("endpoint");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("not a string") << QJsonValue(42);
        QTest::newRow("empty") << QJsonValue(QString());
        QTest::newRow("http to a public host") << QJsonValue("http://a1b2c3@errors.example/42");
        QTest::newRow("capital scheme") << QJsonValue("HTTPS://a1b2c3@errors.example/42");
        QTest::newRow("other scheme") << QJsonValue("ftp://a1b2c3@errors.example/42");
        QTest::newRow("no scheme") << QJsonValue("a1b2c3@errors.example/42");
        QTest::newRow("leading space") << QJsonValue(" https://a1b2c3@errors.example/42");
        QTest::newRow("no key") << QJsonValue("https://errors.example/42");
        QTest::newRow("no project") << QJsonValue("https://a1b2c3@errors.example/");
    }

    // A capture is attempted after start to show it sends nothing. The final check shows refusal
    // also creates nothing in the cache.
    void staysOffWithoutASafeEndpoint()
    {
        QFETCH(QJsonValue, endpoint);
        QJsonObject info;
        // For the "missing" row the key is left out of the info entirely rather than stored as
        // undefined.
        if (!endpoint.isUndefined()) {
            info.insert(QLatin1String(CrashReporting::endpointKey), endpoint);
        }
        test::TemporaryContainer container(info);
        CrashReporting::start(QStringLiteral("mac-native"));
        CrashReporting::captureFailure(VelbrookError::network(QStringLiteral("x")),
                                       QStringLiteral("file_delivery"));
        QVERIFY(!CrashReporting::isStarted());
        QVERIFY(!CrashReporter::isRunning());
        QVERIFY(!QFileInfo::exists(m_cache.filePath(QStringLiteral("velbrook"))));
    }

    // The second start, with another endpoint and surface, must be ignored. The event goes to
    // m_receiver tagged "mac-native" and `other` receives nothing.
    void startsOnceWithTheFirstSurface()
    {
        EnvelopeReceiver other;
        test::TemporaryContainer container(
            {{QLatin1String(CrashReporting::endpointKey), m_receiver.endpoint()}});
        CrashReporting::start(QStringLiteral("mac-native"));
        QVERIFY(CrashReporting::isStarted());
        container.writeInfo({{QLatin1String(CrashReporting::endpointKey), other.endpoint()}});
        CrashReporting::start(QStringLiteral("mac-share-extension"));

        CrashReporting::captureFailure(VelbrookError::network(QStringLiteral("x")),
                                       QStringLiteral("file_delivery"));
        // QTRY_COMPARE spins the event loop until the request arrives, since delivery is
        // asynchronous and the receiver runs on this thread.
        QTRY_COMPARE(m_receiver.requests.size(), 1);
        const QJsonObject event = m_receiver.events().value(0);
        QCOMPARE(event["tags"]["surface"], QStringLiteral("mac-native"));
        QCOMPARE(other.requests.size(), 0);
    }

    void failureReachesTheTrackerWithoutItsMessage()
    {
        m_receiver.requests.clear();
        CrashReporting::captureFailure(
            VelbrookError::network(QStringLiteral("Could not send /home/ana/Vox.wav for ana@example.com")),
            QStringLiteral("file_delivery"));
        QTRY_COMPARE(m_receiver.requests.size(), 1);
        const ReceivedRequest request = m_receiver.requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        // The path comes from the project part of the endpoint, and the auth header carries the
        // key from its user part.
        QCOMPARE(request.path, QByteArray("/api/42/envelope/"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-sentry-envelope"));
        QVERIFY(request.headers.value("x-sentry-auth").contains("sentry_key=a1b2c3"));
        // The failure's message contained a path and an address; neither may appear anywhere in
        // the raw body.
        QVERIFY(!request.body.contains("ana"));
        QVERIFY(!request.body.contains("Vox"));

        const QJsonObject event = m_receiver.events().value(0);
        QCOMPARE(event["level"], QStringLiteral("error"));
        QCOMPARE(event["exception"]["values"][0]["type"], QStringLiteral("Velbrook.file_delivery"));
        QCOMPARE(event["contexts"]["error"].toObject(),
                 (QJsonObject{{"domain", "Velbrook.file_delivery"},
                              {"code", 4},
                              {"description", "file_delivery failed"}}));
        // What the reporter adds about the machine passes the scrub too.
        QVERIFY(!event.contains(QStringLiteral("server_name")));
        // The arch field shows the reporter fills in the device context itself, and the next
        // checks show its name and id are still removed.
        QVERIFY(event["contexts"]["device"].toObject().contains(QStringLiteral("arch")));
        QVERIFY(!event["contexts"]["device"].toObject().contains(QStringLiteral("name")));
        QVERIFY(!event["contexts"]["device"].toObject().contains(QStringLiteral("id")));
        QCOMPARE(event["event_id"].toString().size(), 32);
        QVERIFY(!event["release"].toString().isEmpty());
    }

    // Captures through CrashReporter directly rather than CrashReporting, yet the scrub and the
    // "mac-native" surface still apply, because start installed them on the reporter. The check
    // for "Ana" is case-sensitive and targets the device name.
    void envelopeCarriesNothingPersonal()
    {
        m_receiver.requests.clear();
        CrashReporter::capture(personalEvent());
        QTRY_COMPARE(m_receiver.requests.size(), 1);
        const QByteArray body = m_receiver.requests.first().body;
        for (const char *personal :
             {"ana@example.com", "Vox_Take3", "/home/ana", "ana-laptop", "Ana", "ABCD-1234"}) {
            QVERIFY2(!body.contains(personal), personal);
        }
        const QJsonObject event = m_receiver.events().value(0);
        QCOMPARE(event["contexts"]["device"]["model"], QStringLiteral("ThinkPad"));
        QCOMPARE(event["exception"]["values"][0]["value"], QStringLiteral("TUSUploadError"));
        QCOMPARE(event["tags"]["surface"], QStringLiteral("mac-native"));
    }

    // With a 250 ms threshold, a 1000 ms block counts once, not once per threshold. The next 700
    // ms block counts as a new episode because the loop answered in between. An idle 300 ms adds
    // nothing.
    void watchdogReportsOncePerEpisode()
    {
        std::atomic<int> hangs = 0;
        // The counter is atomic because the watchdog calls back while the main thread is blocked
        // in msleep.
        HangWatchdog watchdog(250ms, [&hangs] { ++hangs; });
        QThread::msleep(700);
        QTest::qWait(100);
        QCOMPARE(hangs.load(), 0); // the event loop had not answered yet: start-up, not a hang

        QThread::msleep(1000);
        QTest::qWait(100);
        QCOMPARE(hangs.load(), 1);
        QThread::msleep(700);
        QTest::qWait(100);
        QCOMPARE(hangs.load(), 2);
        QTest::qWait(300);
        QCOMPARE(hangs.load(), 2);
    }

    // Relies on the reporter started earlier with its 3000 ms hang threshold: a 4500 ms block
    // exceeds it, and the count is checked again after 700 ms to show one episode yields exactly
    // one event.
    void hungMainThreadIsReported()
    {
        m_receiver.requests.clear();
        QTest::qWait(600); // the reporter's watchdog has seen the loop answer
        QThread::msleep(4500);
        QTRY_COMPARE(m_receiver.requests.size(), 1);
        QTest::qWait(700);
        QCOMPARE(m_receiver.requests.size(), 1);
        const QJsonObject event = m_receiver.events().value(0);
        QCOMPARE(event["exception"]["values"][0]["type"], QStringLiteral("AppHang"));
        QCOMPARE(event["tags"]["surface"], QStringLiteral("mac-native"));
    }

    // Three child runs share one scratch cache and info file. The first crashes with SIGSEGV and
    // must leave exactly one owner-only pending file with a fixed set of fields. The second cannot
    // reach the tracker and must keep it. The third must deliver it as a fatal, unhandled event
    // and remove it.
    void fatalSignalIsSentAtTheNextStart()
    {
        QTemporaryDir scratch;
        const QString cacheHome = scratch.filePath(QStringLiteral("cache"));
        const QString info = scratch.filePath(QStringLiteral("velbrook-info.json"));
        // Rewrites the info file with the endpoint before each launch, then starts the helper
        // program named by VELBROOK_CRASH_CHILD with the mode and surface, with the cache and info
        // file redirected into scratch; the process is returned in a unique_ptr so it outlives the
        // lambda.
        auto runChild = [&](const QString &mode, const QString &endpoint) {
            QFile file(info);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(
                QJsonDocument(QJsonObject{{QLatin1String(CrashReporting::endpointKey), endpoint}}).toJson());
            file.close();
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
            environment.insert(QStringLiteral("VELBROOK_INFO_FILE"), info);
            child->setProcessEnvironment(environment);
            child->setWorkingDirectory(scratch.path());
            child->start(QStringLiteral(VELBROOK_CRASH_CHILD), {mode, QStringLiteral("mac-share-extension")});
            return child;
        };

        auto crashed = runChild(QStringLiteral("crash"), m_receiver.endpoint());
        QTRY_VERIFY_WITH_TIMEOUT(crashed->state() == QProcess::NotRunning, 20000);
        QCOMPARE(crashed->exitStatus(), QProcess::CrashExit);
        const QStringList pending = pendingFiles(cacheHome);
        QCOMPARE(pending.size(), 1);
        const QString pendingPath = cacheHome + QStringLiteral("/velbrook/crashes/") + pending.first();
        // Qt reports both Owner and User bits for the current user's file, so these four flags
        // mean read and write for the owner only.
        QCOMPARE(QFile::permissions(pendingPath), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadUser | QFileDevice::WriteUser);
        QFile written(pendingPath);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QJsonObject recorded = QJsonDocument::fromJson(written.readAll()).object();
        QCOMPARE(recorded["signalName"], QStringLiteral("SIGSEGV"));
        QCOMPARE(recorded["signal"], SIGSEGV);
        QCOMPARE(recorded["tags"].toObject(), (QJsonObject{{"surface", "mac-share-extension"}}));
        // QJsonObject keys come back sorted, so this exact list shows nothing else, such as a
        // message or server name, was recorded.
        QCOMPARE(recorded.keys(),
                 (QStringList{"environment", "release", "signal", "signalName", "tags", "timestamp"}));

        // Nothing is lost while the tracker cannot be reached.
        QTcpServer closed;
        // Binding and then closing yields a loopback port with no listener, so the child's upload
        // is refused.
        closed.listen(QHostAddress::LocalHost);
        const QString unreachable = QStringLiteral("http://a1b2c3@127.0.0.1:%1/42").arg(closed.serverPort());
        closed.close();
        auto offline = runChild(QStringLiteral("start"), unreachable);
        QTRY_VERIFY_WITH_TIMEOUT(offline->state() == QProcess::NotRunning, 30000);
        QCOMPARE(offline->exitCode(), 0);
        // The same file names show the pending report survived the failed upload.
        QCOMPARE(pendingFiles(cacheHome), pending);

        m_receiver.requests.clear();
        auto next = runChild(QStringLiteral("start"), m_receiver.endpoint());
        QTRY_VERIFY_WITH_TIMEOUT(next->state() == QProcess::NotRunning, 30000);
        QCOMPARE(next->exitStatus(), QProcess::NormalExit);
        QCOMPARE(next->exitCode(), 0);
        QCOMPARE(m_receiver.requests.size(), 1);
        const QJsonObject event = m_receiver.events().value(0);
        QCOMPARE(event["level"], QStringLiteral("fatal"));
        QCOMPARE(event["exception"]["values"][0]["type"], QStringLiteral("SIGSEGV"));
        QCOMPARE(event["exception"]["values"][0]["mechanism"]["handled"], false);
        QCOMPARE(event["tags"]["surface"], QStringLiteral("mac-share-extension"));
        // A matching release shows the event was built from the recorded file rather than from the
        // new run.
        QCOMPARE(event["release"], recorded["release"]);
        QVERIFY(!event.contains(QStringLiteral("server_name")));
        QVERIFY(pendingFiles(cacheHome).isEmpty());
    }
};

// Runs the tests under a QCoreApplication with no GUI; the moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestCrashReporting)
#include "TestCrashReporting.moc"
