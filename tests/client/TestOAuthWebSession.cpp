/*
 * Tests OAuthWebSession, which opens an authorize page through a UrlOpener and then waits for
 * AppUrlRouter to deliver the OAuth callback. observe awaits authenticate and writes into a shared
 * Outcome. That Outcome counts resumptions, so a caller resumed twice or never shows up in the
 * count. The tests drive each way a sign-in can end: callback, second start, opener refusal,
 * cancel, timeout, destruction, a late desktop answer, and a race between cancel and callback.
 * After every ending they check that the router has no sign-in handler left and that later
 * callbacks go to urlOpened like any other app URL.
 */
#include "client/OAuthWebSession.h"
#include "foundation/base/VelbrookError.h"
#include "platform/AppUrlRouter.h"
#include "platform/DesktopUrlOpener.h"
#include "support/RecordingUrlOpener.h"
#include "support/XdgOpenStandIn.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace velbrook;
using namespace std::chrono_literals;

namespace {
const QUrl page(QStringLiteral("https://auth.example.test/auth/v1/authorize?provider=google"));
const QString callback = QStringLiteral("velbrook-mac://oauth/callback?code=abc&auth_state=s1");

// Either url or error is filled in, never both. resumptions counts every return from the await,
// whether it succeeded or threw.
struct Outcome {
    int resumptions = 0;
    std::optional<QString> url;
    QString error;
    bool authentication = false;
};

// Records how the sign-in ended and how often the caller was resumed.
QCoro::Task<> observe(OAuthWebSession &session, QUrl address, std::shared_ptr<Outcome> outcome)
{
    // Only VelbrookError is caught; any other exception escapes the task.
    try {
        outcome->url = co_await session.authenticate(address);
    } catch (const VelbrookError &error) {
        outcome->error = error.message();
        outcome->authentication = error.errorCase() == VelbrookError::Case::authentication;
    }
    // Runs on both paths, so a double resumption would show as 2.
    ++outcome->resumptions;
}

// Ways a sign-in can end other than through a callback.
enum class Ending { openerRefuses, cancel, timeout, destroyed };
} // namespace

// Needed so that Ending can be used as a QTest data column.
Q_DECLARE_METATYPE(Ending)

class TestOAuthWebSession : public QObject {
    Q_OBJECT

private slots:
    void returnsTheFirstCallbackAndNothingElse()
    {
        AppUrlRouter router;
        test::RecordingUrlOpener opener;
        OAuthWebSession session(router, opener);
        QSignalSpy others(&router, &AppUrlRouter::urlOpened);
        auto outcome = std::make_shared<Outcome>();
        // The task runs at once up to its first suspension, so the page has already been handed to
        // the opener when the next line runs.
        auto task = observe(session, page, outcome);

        QCOMPARE(opener.opened, QList<QUrl>{page});
        QVERIFY(session.isOpen());
        // Other app URLs pass by the open sign-in.
        QVERIFY(router.routeRaw(QStringLiteral("velbrook-mac://session/12")));
        QCOMPARE(outcome->resumptions, 0);
        QCOMPARE(others.count(), 1);

        QVERIFY(router.routeRaw(callback));
        // A second callback arrives after the first one has already completed the sign-in.
        QVERIFY(router.routeRaw(QStringLiteral("velbrook-mac://oauth/callback?code=late&auth_state=s1")));
        QCOMPARE(outcome->resumptions, 1);
        QCOMPARE(outcome->url, std::optional(callback));
        QVERIFY(!session.isOpen());
        QVERIFY(!router.hasWebSignInHandler());
        // The late callback reaches no sign-in; like any other app URL it goes to the app.
        QCOMPARE(others.count(), 2);
    }

    void secondStartWhileOpenFailsAndLeavesTheFirstRunning()
    {
        AppUrlRouter router;
        test::RecordingUrlOpener opener;
        OAuthWebSession session(router, opener);
        auto first = std::make_shared<Outcome>();
        auto second = std::make_shared<Outcome>();
        auto firstTask = observe(session, page, first);
        // The second start fails immediately, without suspending and without opening its address,
        // and the first sign-in stays open.
        auto secondTask = observe(session, QUrl(QStringLiteral("https://other.example.test/")), second);

        QCOMPARE(second->resumptions, 1);
        QCOMPARE(second->error,
                 QStringLiteral("Another secure sign-in is already open. Finish or cancel it first."));
        QCOMPARE(opener.opened.size(), 1);
        QVERIFY(session.isOpen());

        QVERIFY(router.routeRaw(callback));
        QCOMPARE(first->url, std::optional(callback));
    }

    void everyOtherEndingFailsAndLeavesItIdle_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("message");
        QTest::newRow("browser cannot open")
            << Ending::openerRefuses << QStringLiteral("Secure sign-in could not be presented.");
        QTest::newRow("sheet cancelled") << Ending::cancel << QStringLiteral("Sign in was cancelled.");
        QTest::newRow("browser tab closed")
            << Ending::timeout << QStringLiteral("Secure sign-in did not return to Velbrook.");
        QTest::newRow("session destroyed") << Ending::destroyed << QStringLiteral("Sign in was cancelled.");
    }

    void everyOtherEndingFailsAndLeavesItIdle()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, message);
        AppUrlRouter router;
        test::RecordingUrlOpener opener;
        opener.succeeds = ending != Ending::openerRefuses;
        // The third argument is the timeout: 50 ms, so the timeout row ends quickly.
        auto session = std::make_unique<OAuthWebSession>(router, opener, 50ms);
        auto outcome = std::make_shared<Outcome>();
        auto task = observe(*session, page, outcome);

        if (ending == Ending::cancel) {
            session->cancel();
        } else if (ending == Ending::destroyed) {
            // Destroying the session resumes its caller with the cancelled message.
            session.reset();
        }
        // Waits up to 5 s, because the timeout ending arrives from a timer and not within the
        // call.
        QTRY_COMPARE_WITH_TIMEOUT(outcome->resumptions, 1, 5000);
        QCOMPARE(outcome->error, message);
        QVERIFY(outcome->authentication);
        QVERIFY(!router.hasWebSignInHandler());
        // A callback after the end reaches no sign-in: it goes to the app.
        QSignalSpy others(&router, &AppUrlRouter::urlOpened);
        QVERIFY(router.routeRaw(callback));
        QCOMPARE(others.count(), 1);
        QCOMPARE(outcome->resumptions, 1);
        // A destroyed session cannot be reused, so the rest of the test applies only to the other
        // endings.
        if (!session) {
            return;
        }

        // Idle again: the next sign-in opens and completes, and the earlier time-out
        // does not reach it.
        QVERIFY(!session->isOpen());
        opener.succeeds = true;
        auto next = std::make_shared<Outcome>();
        auto nextTask = observe(*session, page, next);
        QVERIFY(session->isOpen());
        QVERIFY(router.routeRaw(callback));
        QCOMPARE(next->url, std::optional(callback));
        // Waiting longer than the 50 ms timeout gives any timer left over from the first sign-in a
        // chance to fire; the count must stay at 1.
        QTest::qWait(100);
        QCOMPARE(next->resumptions, 1);
    }

    void endsAtOnceWhileTheDesktopIsStillAnswering_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("sheet cancelled") << Ending::cancel;
        QTest::newRow("session destroyed") << Ending::destroyed;
    }

    void endsAtOnceWhileTheDesktopIsStillAnswering()
    {
        QFETCH(Ending, ending);
        test::XdgOpenStandIn desktop(test::XdgOpenStandIn::neverExits);
        DesktopUrlOpener browser(300ms);
        test::RecordingUrlOpener opener;
        // Calls pass to the real DesktopUrlOpener, and the answers it gives are recorded in
        // opener.answers.
        opener.passTo = &browser;
        AppUrlRouter router;
        auto session = std::make_unique<OAuthWebSession>(router, opener);
        auto outcome = std::make_shared<Outcome>();
        auto task = observe(*session, page, outcome);
        // Waits until the desktop command has been launched. Since no answer has come back yet,
        // the open is still pending.
        QTRY_VERIFY(desktop.arguments().has_value());
        QVERIFY(opener.answers.isEmpty());

        if (ending == Ending::cancel) {
            session->cancel();
        } else {
            session.reset();
        }
        // The caller is resumed at once, without waiting for the pending open to answer.
        QCOMPARE(outcome->resumptions, 1);
        QCOMPARE(outcome->error, QStringLiteral("Sign in was cancelled."));

        // The desktop's answer comes after the end, and changes nothing.
        QTRY_COMPARE(opener.answers, QList<bool>{true});
        // Gives any work queued by the late answer a chance to run before the count is checked
        // again.
        QCoreApplication::processEvents();
        QCOMPARE(outcome->resumptions, 1);
        QVERIFY(!router.hasWebSignInHandler());
        if (session) {
            QVERIFY(!session->isOpen());
        }
    }

    void callbackWhileIdleIsNotKeptForTheNextSignIn()
    {
        AppUrlRouter router;
        test::RecordingUrlOpener opener;
        OAuthWebSession session(router, opener);
        // A callback while idle is still routed, but it is not kept: the next sign-in must not
        // take it.
        QVERIFY(router.routeRaw(QStringLiteral("velbrook-mac://oauth/callback?code=stale&auth_state=old")));

        auto outcome = std::make_shared<Outcome>();
        auto task = observe(session, page, outcome);
        // Runs queued events to show that nothing held over resumes the new sign-in.
        QCoreApplication::processEvents();
        QCOMPARE(outcome->resumptions, 0);
        QVERIFY(router.routeRaw(callback));
        QCOMPARE(outcome->url, std::optional(callback));
    }

    void callbackRacingCancelResumesOnce_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("cancel, then callback") << true;
        QTest::newRow("callback, then cancel") << false;
    }

    void callbackRacingCancelResumesOnce()
    {
        QFETCH(bool, cancelFirst);
        AppUrlRouter router;
        test::RecordingUrlOpener opener;
        OAuthWebSession session(router, opener);
        auto outcome = std::make_shared<Outcome>();
        auto task = observe(session, page, outcome);

        // Whichever of cancel and callback comes first decides the result; the other is ignored,
        // and the caller is resumed only once.
        if (cancelFirst) {
            session.cancel();
            router.routeRaw(callback);
        } else {
            router.routeRaw(callback);
            session.cancel();
        }
        QCoreApplication::processEvents();
        QCOMPARE(outcome->resumptions, 1);
        if (cancelFirst) {
            QCOMPARE(outcome->error, QStringLiteral("Sign in was cancelled."));
            QVERIFY(!outcome->url);
        } else {
            QCOMPARE(outcome->url, std::optional(callback));
            QVERIFY(outcome->error.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestOAuthWebSession)
#include "TestOAuthWebSession.moc"
