#include "foundation/base/ReportableError.h"
#include "platform/AppUrl.h"
#include "platform/ContainingAppLauncher.h"
#include "support/FakeContainingApp.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

struct Report {
    QString operation;
    int code = -1;
};

ContainingAppLauncher launcherFor(const FakeContainingApp &app, QList<Report> &reports)
{
    return ContainingAppLauncher(
        app.ownPath(), [&reports](const std::exception &error, const QString &operation) {
            const auto *reportable = dynamic_cast<const ReportableError *>(&error);
            reports.append({operation, reportable ? reportable->reportedCode() : -1});
        });
}

} // namespace

class TestContainingAppLauncher : public QObject {
    Q_OBJECT

private slots:
    void startsTheAppBesideItWithTheUrlAsItsOnlyArgument_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("upload") << QUrl(
            QStringLiteral("velbrook-mac://upload?id=6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QTest::newRow("spaces, ampersands and quotes") << QUrl(
            QStringLiteral("velbrook-mac://reauth?accountID=a b&c=\"d\" 'e';$(touch f)&provider=google"));
        QUrl fromParts;
        fromParts.setScheme(QStringLiteral("velbrook-mac"));
        fromParts.setHost(QStringLiteral("reauth"));
        fromParts.setQuery(QStringLiteral("accountID=a%20b%26c%3Dd%2Be%23f&provider=apple"),
                           QUrl::StrictMode);
        QTest::newRow("encoded delimiters") << fromParts;
    }

    void startsTheAppBesideItWithTheUrlAsItsOnlyArgument()
    {
        QFETCH(QUrl, url);
        FakeContainingApp app;
        QList<Report> reports;
        const ContainingAppLauncher launcher = launcherFor(app, reports);
        QCOMPARE(launcher.appPath(), app.appPath());

        QVERIFY(launcher.open(url));

        QTRY_VERIFY(app.arguments().has_value());
        const QStringList arguments = *app.arguments();
        QCOMPARE(arguments.size(), 1);
        // The app reads its argument as outside text: it must come back as the same URL.
        const std::optional<AppUrl> read = AppUrl::parse(arguments.first());
        QVERIFY(read.has_value());
        QCOMPARE(read->url(), url);
        QVERIFY(reports.isEmpty());
    }

    void refusesAnAppItCannotFindOrRun_data()
    {
        QTest::addColumn<QString>("app"); // "missing", "folder", or the mode of a file
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reported");

        QTest::newRow("missing") << "missing" << QByteArray() << false;
        QTest::newRow("a folder") << "folder" << QByteArray() << false;
        QTest::newRow("without execute permission") << "0644" << FakeContainingApp::recorderScript() << false;
        // Passes the checks but the system refuses to run it: a failure of this run.
        QTest::newRow("not a program") << "0755"
                                       << QByteArray("\x7f"
                                                     "ELF broken\n")
                                       << true;
    }

    void refusesAnAppItCannotFindOrRun()
    {
        QFETCH(QString, app);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reported);
        FakeContainingApp fake;
        if (app == QStringLiteral("missing")) {
            fake.remove();
        } else if (app == QStringLiteral("folder")) {
            fake.remove();
            QVERIFY(QDir().mkdir(fake.appPath()));
        } else {
            fake.install(bytes, mode_t(app.toInt(nullptr, 8)));
        }
        QList<Report> reports;
        const ContainingAppLauncher launcher = launcherFor(fake, reports);

        if (reported) {
            QTest::ignoreMessage(QtCriticalMsg, "Containing app handoff failed: QProcess (0)");
        } else {
            QTest::ignoreMessage(
                QtCriticalMsg,
                qPrintable(QStringLiteral("Cannot locate containing app from extension bundle ") +
                           fake.ownPath()));
        }
        QVERIFY(!launcher.open(QUrl(QStringLiteral("velbrook-mac://signin"))));

        QCOMPARE(reports.size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(reports.first().operation, QStringLiteral("finder_handoff"));
            QCOMPARE(reports.first().code, int(QProcess::FailedToStart));
        }
        QVERIFY(!fake.arguments());
    }
};

QTEST_GUILESS_MAIN(TestContainingAppLauncher)
#include "TestContainingAppLauncher.moc"
