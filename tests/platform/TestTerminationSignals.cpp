#include "platform/TerminationSignals.h"

#include <QScopeGuard>
#include <QTest>

#include <csignal>

using namespace velbrook;

namespace {

using Handler = void (*)(int);

Handler dispositionOf(int signalNumber)
{
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

} // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    // A signal the program was started with ignored (nohup, a script's background job)
    // stays ignored while the signals are watched and after; the others end the program
    // through the event loop and get their default handling back afterwards. Another
    // watched signal raised after the one under test shows that the pipe has been read.
    void aSignalIgnoredAtStartStaysIgnored_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("ignoredAtStart");
        QTest::newRow("hang-up under nohup") << SIGHUP << true;
        QTest::newRow("interrupt in a background job") << SIGINT << true;
        QTest::newRow("terminate, ignored") << SIGTERM << true;
        QTest::newRow("hang-up") << SIGHUP << false;
        QTest::newRow("terminate") << SIGTERM << false;
    }
    void aSignalIgnoredAtStartStaysIgnored()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, ignoredAtStart);
        const int marker = signalNumber == SIGTERM ? SIGHUP : SIGTERM;
        const auto restore = qScopeGuard([&] { std::signal(signalNumber, SIG_DFL); });
        std::signal(signalNumber, ignoredAtStart ? SIG_IGN : SIG_DFL);
        std::signal(marker, SIG_DFL);

        {
            TerminationSignals watcher;
            QVERIFY(watcher.isWatching());
            QList<int> requested;
            connect(&watcher, &TerminationSignals::terminationRequested, this,
                    [&requested](int number) { requested.append(number); });
            QCOMPARE(dispositionOf(signalNumber) == SIG_IGN, ignoredAtStart);

            QCOMPARE(std::raise(signalNumber), 0);
            QCOMPARE(std::raise(marker), 0);
            QTRY_VERIFY(requested.contains(marker));
            const QList<int> expected =
                ignoredAtStart ? QList<int>{marker} : QList<int>{signalNumber, marker};
            QCOMPARE(requested, expected);
        }
        QVERIFY(dispositionOf(signalNumber) == (ignoredAtStart ? SIG_IGN : SIG_DFL));
        QVERIFY(dispositionOf(marker) == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "TestTerminationSignals.moc"
