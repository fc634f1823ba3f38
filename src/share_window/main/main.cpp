#include "client/VelbrookClient.h"
#include "foundation/crash/CrashReporting.h"
#include "foundation/store/SharedStore.h"
#include "platform/ContainingAppLauncher.h"
#include "platform/TerminationSignals.h"
#include "share_extension/ShareCommandLine.h"
#include "share_extension/ShareViewModel.h"
#include "share_window/ShareWindow.h"
#include "ui_kit/AvatarPictureLoader.h"
#include "ui_kit/SymbolIcon.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QPointer>

using namespace velbrook;

namespace {

// The share has ended: 0 when it completed, 1 when it was cancelled. A request that
// ends after the window has gone changes nothing.
void endRequest(const QPointer<ShareWindow> &window, int exitCode)
{
    if (!window) {
        return;
    }
    // Hidden first, so no key press waiting in the queue starts anything more.
    window->hide();
    QCoreApplication::exit(exitCode);
}

} // namespace

// velbrook-share FILE...: the file manager's "Send to Velbrook".
int main(int argc, char *argv[])
{
    // Every argument is a file the user chose. Qt would take some of them for its own
    // options ("-platform", "-style", ...), so it sees the program's name alone.
    const QList<QByteArray> arguments = ShareCommandLine::arguments(argc, argv);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("velbrook-share"));
    QApplication::setWindowIcon(SymbolIcon::appIcon());
    // The window never closes by itself: only the end of the request ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Watching before any share folder exists, so a signal never leaves one behind.
    TerminationSignals termination;

    CrashReporting::start(QStringLiteral("mac-share-extension"));
    SharedStore::shared().removeAbandonedShares();

    const ContainingAppLauncher launcher;
    QNetworkAccessManager pictureNetwork;
    AvatarPictureLoader pictures(pictureNetwork);

    QPointer<ShareWindow> shown;
    ShareViewModel model(
        ShareCommandLine::items(arguments), SharedStore::shared(), VelbrookClient::shared(),
        ShareViewModel::openingWith(launcher), [&shown] { endRequest(shown, 0); },
        [&shown](std::exception_ptr) { endRequest(shown, 1); });
    ShareWindow window(model, &pictures);
    shown = &window;
    // Ended by a signal, the share ends as through its Cancel (or Close, once queued).
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &model,
                     [&model] { model.close(); });
    window.show();
    return QApplication::exec();
}
