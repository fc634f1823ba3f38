#include "doubles/PlainHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velbrook::doubles;

class TestDevServer : public QObject {
    Q_OBJECT

private slots:
    void startsWithDemoDataAndPointsTheProgramAtIt()
    {
        QTemporaryDir folder;
        const QString infoFile = folder.filePath("velbrook-info.json");
        QProcess server;
        server.start(QStringLiteral(VELBROOK_DEVSERVER_PATH), {"--info-file", infoFile});
        QVERIFY(server.waitForStarted());
        QString ready;
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (ready.isEmpty() && clock.elapsed() < 10000 && server.state() == QProcess::Running) {
            server.waitForReadyRead(500);
            output += server.readAllStandardOutput();
            // Whole lines only: a read can end inside one.
            for (const QByteArray &line : output.left(output.lastIndexOf('\n') + 1).split('\n')) {
                if (line.startsWith("ready ")) {
                    ready = QString::fromUtf8(line.mid(6).trimmed());
                }
            }
        }
        QVERIFY2(!ready.isEmpty(), output.constData());
        QVERIFY(output.contains("mfa@velbrook.test"));
        QVERIFY(output.contains("TOTP"));

        QFile info(infoFile);
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(info.readAll()).object();
        QCOMPARE(written.value("VelbrookAPIBaseURL").toString(), ready);
        QCOMPARE(written.value("VelbrookAppGroup").toString(), QStringLiteral("group.com.velbrook.mac.demo"));

        QNetworkAccessManager network;
        const QUrl base(ready);
        QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));
        const PlainReply config = plainRequest(network, "GET", base.resolved(QUrl("/api/mac/config")),
                                               {{"Accept", "application/json"}});
        QCOMPARE(config.status, 200);
        const QJsonObject configuration = QJsonDocument::fromJson(config.body).object();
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
        QCOMPARE(statuses, QStringList({"live", "upcoming", "completed"}));

        server.terminate();
        QVERIFY(server.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestDevServer)
#include "TestDevServer.moc"
