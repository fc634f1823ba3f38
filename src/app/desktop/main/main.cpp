#include "app/desktop/AppComposition.h"
#include "app/desktop/SystemTrayHost.h"
#include "app/desktop/VelbrookAppDelegate.h"
#include "app/model/UploadProcessorRunner.h"
#include "app/session_files/audio/MediaBackend.h"
#include "app/shell/RootView.h"
#include "client/VelbrookClient.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/crash/CrashReporting.h"
#include "foundation/store/QueueRunnerLock.h"
#include "foundation/store/SharedStore.h"
#include "platform/AppUrlRouter.h"
#include "platform/DesktopNotifications.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/TerminationSignals.h"
#include "platform/UrlHandoffClient.h"
#include "platform/UrlHandoffServer.h"
#include "upload/UploadProcessor.h"

#include <QApplication>
#include <QFileInfo>

#include <optional>

using namespace velbrook;

namespace {

// Builds the app's object graph, runs it until it quits, and takes it down again.
int run(const std::optional<QString> &launchURL, AppUrlRouter &router)
{
    SharedStore &store = SharedStore::shared();
    // Without a container there is no queue to guard: the store refuses its operations itself.
    std::optional<QueueRunnerLock> queueRunner;
    if (store.isContainerAvailable()) {
        queueRunner.emplace(QFileInfo(store.stateURL().toLocalFile()).absolutePath());
    }
    VelbrookClient &client = VelbrookClient::shared();
    UploadProcessor &processor = UploadProcessor::shared();
    UploadProcessorRunner runner(processor);
    DesktopNotifications notifications;
    DesktopUrlOpener browser;
    SystemTrayHost tray;

    AppModel::Options options;
    if (queueRunner) {
        options.queueRunner = queueRunner->standing();
        options.retakeQueueRunner = [&lock = *queueRunner] {
            return lock.tryAgain();
        };
    }
    AppComposition app({store, client, runner, notifications, browser, tray, std::move(options)}, router,
                       launchURL);
    QObject::connect(&app, &AppComposition::quitRequested, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    app.delegate().applicationDidFinishLaunching();
    app.window().show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread exists that could read the environment while it changes.
    MediaBackend::choose();
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("velbrook"));

    const std::optional<QString> launchURL = AppComposition::launchURL(QCoreApplication::arguments());
    AppUrlRouter router;
    UrlHandoffServer handoff(router, VelbrookConfiguration::appGroupIdentifier());
    if (handoff.start() == UrlHandoffServer::StartResult::anotherInstanceRuns) {
        // The running app takes the URL over; without one, its window comes forward as it is.
        const UrlHandoffClient running(handoff.socketPath());
        return (launchURL ? running.forward(*launchURL) : running.show()) ? 0 : 1;
    }
    // Without a hand-off socket the app runs all the same, deaf to later processes' URLs;
    // the queue lock below keeps it from uploading beside another app.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Ended by a signal, the app ends as through Quit: the hand-off socket and lock go,
    // and an upload in flight is left to resume at the next start.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);

    CrashReporting::start(QStringLiteral("mac-native"));
    const int status = run(launchURL, router);
    // The model's repeated waits were cancelled as it went; one more turn of the event loop
    // lets them end, so no task is left suspended when the process exits.
    QCoreApplication::processEvents();
    return status;
}
