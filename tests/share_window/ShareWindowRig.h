#pragma once

#include "share_extension/ShareRig.h"
#include "share_window/ShareFooter.h"
#include "share_window/ShareSessionRow.h"
#include "share_window/ShareWindow.h"

#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <memory>

namespace velbrook::test {

// Keeps every thread of Qt's global pool, where the intake copies files, busy until it
// goes: a copy started meanwhile stays queued. Without it a small copy can finish before
// its coroutine awaits it, which then goes on at once as if the copy had been instant.
class GlobalPoolHold {
public:
    GlobalPoolHold() : m_held(QThreadPool::globalInstance()->maxThreadCount())
    {
        // Shared, like the release: a thread may still be inside release() when the
        // waiter here wakes and goes on.
        auto started = std::make_shared<QSemaphore>();
        for (int i = 0; i < m_held; ++i) {
            QThreadPool::globalInstance()->start([started, release = m_release] {
                started->release();
                release->acquire();
            });
        }
        started->acquire(m_held);
    }
    ~GlobalPoolHold() { m_release->release(m_held); }
    GlobalPoolHold(const GlobalPoolHold &) = delete;
    GlobalPoolHold &operator=(const GlobalPoolHold &) = delete;

private:
    int m_held;
    // Shared with the held threads, which may still be inside acquire() when this goes.
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

// The share window over a whole share request (ShareRig): reach() sets the world up for
// a phase, shares the files, shows the window, which starts the share, and waits until
// the model is there.
struct ShareWindowRig : ShareRig {
    static inline const QString email = QStringLiteral("ada@example.com");

    std::unique_ptr<ShareWindow> window;

    // Nothing may be in flight when the model goes: the intake, a listing or a hand-off
    // would come back to the store and client after them.
    ~ShareWindowRig()
    {
        holdHandOff = false;
        window.reset();
        const bool settled = QTest::qWaitFor(
            [this] {
                return !model || (model->phase() != Phase::loadingFiles &&
                                  model->phase() != Phase::loadingSessions && !model->isOpeningApp());
            },
            10000);
        if (!settled) {
            qFatal("the share was still under way at the end of the test");
        }
    }

    void open(std::chrono::milliseconds revalidationInterval = std::chrono::hours(1))
    {
        window = std::make_unique<ShareWindow>(*model, nullptr, revalidationInterval);
        window->show();
    }

    template <typename T> T *find(const QString &name) const { return window->findChild<T *>(name); }

    // An Engineer (11, "Ada") signed in through the client, with the sessions given.
    void engineerWithSessions(const QList<doubles::FakeVelbrookService::Booking> &bookings,
                              bool passwordOnSwitch = false)
    {
        world.seedEngineer(email, password, {11, QStringLiteral("Ada")});
        for (const auto &booking : bookings) {
            world.service.addBooking(booking);
        }
        MacAuthenticationContext context;
        context.requiresEngineerProfile = true;
        context.requiresPasswordOnSwitch = passwordOnSwitch;
        runSync(client->signIn(email, password, context));
    }

    doubles::FakeVelbrookService::Booking booking(qint64 id, const QString &artist) const
    {
        return world.booking(id, 11, artist);
    }

    void clickFirstSession()
    {
        QTRY_COMPARE(model->phase(), Phase::chooseSession);
        QList<ShareSessionRow *> rows = window->findChildren<ShareSessionRow *>();
        QVERIFY(!rows.isEmpty());
        QTest::mouseClick(rows.constFirst(), Qt::LeftButton);
    }

    // Shares one file of 12 bytes (an empty one for `failed`) and gets the window to
    // `phase` the way a user would.
    void reach(Phase phase, const QList<qint64> &sizes = {12})
    {
        using namespace std::chrono_literals;
        switch (phase) {
        case Phase::loadingFiles: {
            // The copy is on its way until the pool is let go and the event loop runs.
            GlobalPoolHold hold;
            share(sizes);
            open();
            QCOMPARE(model->phase(), Phase::loadingFiles);
            return;
        }
        case Phase::needsAppSetup:
            break;
        case Phase::chooseAccount:
            storeAccount(QStringLiteral("Ada"), true);
            storeAccount(QStringLiteral("Bo"), true, true);
            break;
        case Phase::unlockAccount:
            storeAccount(QStringLiteral("Ada"), true, true);
            break;
        case Phase::loadingSessions:
            engineerWithSessions({booking(511, QStringLiteral("Mara"))});
            world.service.script("GET", QStringLiteral("/api/mac/sessions"),
                                 doubles::ScriptedAnswer::delayed(1500ms));
            break;
        case Phase::chooseSession:
            engineerWithSessions({booking(511, QStringLiteral("Mara"))});
            break;
        case Phase::confirm:
        case Phase::queuing:
        case Phase::queued:
            engineerWithSessions({booking(511, QStringLiteral("Mara"))});
            share(sizes);
            open();
            clickFirstSession();
            QTRY_COMPARE(model->phase(), Phase::confirm);
            if (phase == Phase::confirm) {
                return;
            }
            holdHandOff = phase == Phase::queuing;
            appOpens = phase == Phase::queuing;
            QTest::mouseClick(window->footer()->sendButton(), Qt::LeftButton);
            QTRY_COMPARE(model->phase(), phase);
            return;
        case Phase::failed:
            share({0});
            open();
            QTRY_COMPARE(model->phase(), phase);
            return;
        }
        share(sizes);
        open();
        QTRY_COMPARE(model->phase(), phase);
    }
};

} // namespace velbrook::test
