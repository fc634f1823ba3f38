#include "platform/DesktopUrlOpener.h"
#include "support/RunSync.h"
#include "support/XdgOpenStandIn.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace velbrook;
using namespace velbrook::test;
using namespace std::chrono_literals;

namespace {
// Characters a shell would act on, in the parts of an address that keep them.
const QUrl page(QStringLiteral("https://velbrook.com/forgot-password?from='app';$(touch%20pwned)&x=*"),
                QUrl::StrictMode);
} // namespace

class TestDesktopUrlOpener : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(page.isValid()); }

    void answersWhatXdgOpenFound_data()
    {
        QTest::addColumn<int>("xdgOpen");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a handler took it") << 0 << true;
        QTest::newRow("no handler for the address") << 3 << false;
        QTest::newRow("the handler failed") << 4 << false;
        QTest::newRow("no xdg-open at all") << XdgOpenStandIn::missing << false;
        // A browser run in the foreground: xdg-open returns only when it closes.
        QTest::newRow("still running at the bound") << XdgOpenStandIn::neverExits << true;
    }

    void answersWhatXdgOpenFound()
    {
        QFETCH(int, xdgOpen);
        QFETCH(bool, opened);
        XdgOpenStandIn standIn(xdgOpen);
        // Short only where the bound is the point: elsewhere a slow machine must not reach it.
        DesktopUrlOpener opener(xdgOpen == XdgOpenStandIn::neverExits ? 300ms : 60s);

        QElapsedTimer clock;
        clock.start();
        QCoro::Task<bool> opening = opener.open(page);
        if (xdgOpen != XdgOpenStandIn::missing) {
            // The answer comes through the event loop, never by waiting in the call.
            QVERIFY(!opening.isReady());
        }
        QCOMPARE(runSync(std::move(opening)), opened);
        if (xdgOpen == XdgOpenStandIn::neverExits) {
            QVERIFY(clock.elapsed() >= 250);
        }

        if (xdgOpen != XdgOpenStandIn::missing) {
            // Started without a shell: the address arrives whole, as its only argument.
            QTRY_VERIFY(standIn.arguments().has_value());
            QCOMPARE(*standIn.arguments(), QStringList{QString::fromLatin1(page.toEncoded())});
        }
    }

    void refusesAddressesOutsideTheTransportRule_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("plain http to another host") << QUrl(QStringLiteral("http://velbrook.com/app"));
        QTest::newRow("a local file") << QUrl(QStringLiteral("file:///etc/passwd"));
        QTest::newRow("the app's own scheme") << QUrl(QStringLiteral("velbrook-mac://upload?id=1"));
    }

    void refusesAddressesOutsideTheTransportRule()
    {
        QFETCH(QUrl, url);
        XdgOpenStandIn standIn(0);
        DesktopUrlOpener opener(300ms);

        QVERIFY(!runSync(opener.open(url)));
        QTest::qWait(100);
        QVERIFY(!standIn.arguments().has_value());
    }

    void anOpenerThatGoesAnswersNo()
    {
        XdgOpenStandIn standIn(XdgOpenStandIn::neverExits);
        auto opener = std::make_unique<DesktopUrlOpener>(10min);
        auto answer = std::make_shared<std::optional<bool>>();
        auto waiting = [](UrlOpener *from, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
            QCoro::Task<bool> opening = from->open(page);
            *into = co_await std::move(opening);
        }(opener.get(), answer);
        QTRY_VERIFY(standIn.arguments().has_value());
        QVERIFY(!answer->has_value());

        opener.reset();

        QCOMPARE(*answer, std::optional(false));
        QVERIFY(waiting.isReady());
    }
};

QTEST_GUILESS_MAIN(TestDesktopUrlOpener)
#include "TestDesktopUrlOpener.moc"
