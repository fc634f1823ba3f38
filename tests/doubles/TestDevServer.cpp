/*
 * Runs the development server as a separate process and checks, through its stdout, its info file
 * and HTTP, that it starts with the demo data. The data rows decide whether the server is asked to
 * leave out its start hint. Once the ready line shows, the test reads the service config, signs in
 * as the demo Engineer, lists sessions and probes the upload size limit of every file type, then
 * terminates the process.
 */
#include "doubles/PlainHttp.h"
#include "foundation/base/FileTypes.h"
#include "share_extension/ShareIntake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;

class TestDevServer : public QObject {
    Q_OBJECT

private slots:
    // --no-start-hint suppresses the printed line telling how to start the program with the info
    // file.
    void startsWithDemoDataAndPointsTheProgramAtIt_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("startHint");
        QTest::newRow("run by hand") << QStringList() << true;
        // The demo starts the program itself.
        QTest::newRow("run by the demo") << QStringList{"--no-start-hint"} << false;
    }

    void startsWithDemoDataAndPointsTheProgramAtIt()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, startHint);
        QTemporaryDir folder;
        const QString infoFile = folder.filePath("velbrook-info.json");
        QProcess server;
        // The server's path comes from the build as a string literal; --info-file tells it where
        // to write the info file.
        server.start(QStringLiteral(VELBROOK_DEVSERVER_PATH), QStringList{"--info-file", infoFile} + options);
        QVERIFY(server.waitForStarted());
        QString ready;
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        // Polls for up to 10 s in waits of up to 500 ms each. It stops early once the ready line
        // appears or the process exits, and output keeps growing across reads.
        while (ready.isEmpty() && clock.elapsed() < 10000 && server.state() == QProcess::Running) {
            server.waitForReadyRead(500);
            output += server.readAllStandardOutput();
            // Whole lines only: a read can end inside one.
            for (const QByteArray &line : output.left(output.lastIndexOf('\n') + 1).split('\n')) {
                if (line.startsWith("ready ")) {
                    // The text after "ready " (6 characters), trimmed, is the service's base URL.
                    ready = QString::fromUtf8(line.mid(6).trimmed());
                }
            }
        }
        // On failure, the whole captured output becomes the message.
        QVERIFY2(!ready.isEmpty(), output.constData());
        QVERIFY(output.contains("mfa@velbrook.test"));
        QVERIFY(output.contains("TOTP"));
        // The hint line, ending in the info file's path, must appear exactly when the row expects
        // it.
        QCOMPARE(output.contains("Start the program with VELBROOK_INFO_FILE=" + infoFile.toUtf8() + "\n"),
                 startHint);

        QFile info(infoFile);
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(info.readAll()).object();
        // The info file must carry the same base URL that the ready line printed.
        QCOMPARE(written.value("VelbrookAPIBaseURL").toString(), ready);
        QCOMPARE(written.value("VelbrookAppGroup").toString(), QStringLiteral("group.com.velbrook.mac.demo"));

        QNetworkAccessManager network;
        const QUrl base(ready);
        QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));
        const PlainReply config = plainRequest(network, "GET", base.resolved(QUrl("/api/mac/config")),
                                               {{"Accept", "application/json"}});
        QCOMPARE(config.status, 200);
        const QJsonObject configuration = QJsonDocument::fromJson(config.body).object();
        // The Auth API's URL and key come from the service's config, so the test needs no port of
        // its own.
        const QUrl auth(configuration.value("supabaseUrl").toString());
        QCOMPARE(auth.host(), QStringLiteral("127.0.0.1"));

        // The demo Engineer signs in and sees a live, an upcoming and a completed session.
        const PlainReply token =
            plainRequest(network, "POST", auth.resolved(QUrl("/auth/v1/token?grant_type=password")),
                         {{"Content-Type", "application/json"},
                          {"Accept", "application/json"},
                          {"apikey", configuration.value("supabaseAnonKey").toString().toUtf8()}},
                         R"({"email":"engineer@velbrook.test","password":"velbrook-demo"})");
        QCOMPARE(token.status, 200);
        const QByteArray access =
            QJsonDocument::fromJson(token.body).object().value("access_token").toString().toUtf8();
        const PlainReply sessions =
            plainRequest(network, "GET", base.resolved(QUrl("/api/mac/sessions?includePrep=1")),
                         {{"Accept", "application/json"}, {"Authorization", "Bearer " + access}});
        QStringList statuses;
        for (const QJsonValue &session :
             QJsonDocument::fromJson(sessions.body).object().value("sessions").toArray()) {
            statuses.append(session.toObject().value("status").toString());
        }
        // The sessions must come back in this order: live, upcoming, completed.
        QCOMPARE(statuses, QStringList({"live", "upcoming", "completed"}));

        // Whatever the share tool stages, the demo's service takes, up to the share tool's limit.
        const auto prepare = [&](const QString &name, qint64 size) {
            const QJsonObject body{{"bookingId", 9001}, {"fileName", name}, {"fileSize", size}};
            return plainRequest(network, "POST",
                                base.resolved(QUrl("/api/engineer/session-files/prepare-upload")),
                                {{"Content-Type", "application/json"},
                                 {"Accept", "application/json"},
                                 {"Authorization", "Bearer " + access}},
                                QJsonDocument(body).toJson(QJsonDocument::Compact))
                .status;
        };
        // For each file type, a file exactly at the share tool's size limit must be accepted, and
        // one byte more must be refused with 413. The file name carries the extension in upper
        // case.
        for (const FileTypes::Entry &type : FileTypes::table()) {
            const qint64 limit = ShareIntake::sizeLimit(type.extension)->bytes;
            const QString name = "Take 1." + type.extension.toUpper();
            QVERIFY2(prepare(name, limit) == 200, qPrintable(name));
            QVERIFY2(prepare(name, limit + 1) == 413, qPrintable(name));
        }

        // terminate() asks the process to stop; the test then waits up to 5 s for it to exit.
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestDevServer)
#include "TestDevServer.moc"
