#pragma once

#include "ScriptedTrayHost.h"

#include "app/desktop/AppComposition.h"
#include "app/desktop/MainWindowCommands.h"
#include "app/desktop/VelbrookAppDelegate.h"
#include "app/shell/RootView.h"
#include "platform/AppUrlRouter.h"
#include "support/AppModelRig.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace velbrook::test {

// Stands in for the upload processor: every pass lasts until the test releases it.
class HeldQueueRunner final : public UploadQueueRunner {
public:
    QCoro::Task<> processQueue(std::shared_ptr<CancellationToken> cancellation) override
    {
        ++passes;
        const std::shared_ptr<CancellationToken> release = m_release;
        QMetaObject::Connection cancelled;
        if (cancellation) {
            cancelled = QObject::connect(cancellation.get(), &CancellationToken::cancelled, [this] { ++cancels; });
        }
        try {
            co_await sleepFor(std::chrono::hours(1), release);
        } catch (const CancellationError &) {
        }
        QObject::disconnect(cancelled);
    }

    void release() { m_release->cancel(); }

    int passes = 0;
    int cancels = 0;

private:
    std::shared_ptr<CancellationToken> m_release = CancellationToken::create();
};

// The app's composition on the model rig's store, client and doubles, with a held
// processor, a recording browser and a scripted tray.
struct ShellRig {
    AppModelRig base;
    HeldQueueRunner processor;
    AppUrlRouter router;
    ScriptedTrayHost tray;
    std::unique_ptr<AppComposition> app;
    // Every section the model asked the window for, in order.
    QList<AppRequestedRoute> routes;

    explicit ShellRig(bool trayAvailable = true, std::optional<QString> launchURL = std::nullopt)
    {
        tray.available = trayAvailable;
        AppModel::Options options = AppModelRig::fastOptions();
        options.clock = &base.clock;
        app = std::make_unique<AppComposition>(
            AppComposition::Services{base.store, *base.client, processor, base.notifications, base.browser, tray,
                                     options},
            router, launchURL);
        QObject::connect(&model(), &AppModel::requestedRouteChanged, &model(), [this] {
            if (const std::optional<AppRequestedRoute> route = model().requestedRoute()) {
                routes.append(*route);
            }
        });
    }

    ~ShellRig()
    {
        processor.release();
        app.reset();
    }

    AppModel &model() const { return app->model(); }
    RootView &window() const { return app->window(); }

    // Shows the window; true once the model has started (its first read of the state
    // file: nothing else reads it before the start).
    bool showStarted()
    {
        QSignalSpy reloaded(&model(), &AppModel::stateReloaded);
        window().show();
        return QTest::qWaitFor([&] { return !reloaded.isEmpty(); });
    }

    bool showsDeliveries() const { return window().destination() == SidebarDestination::deliveries; }
};

} // namespace velbrook::test
