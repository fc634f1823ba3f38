// Linked into a copy of velbrook-share for the process test only: it does what a user
// would, from inside the real program. VELBROOK_SHARE_DRIVER holds the steps, separated
// by ";", done one after another, each once its widget is on screen:
//   wait:NAME    until the widget NAME is visible
//   click:NAME   click the button NAME once it is visible and enabled
//   click-first:CLASS  click the first visible widget of the class CLASS (a list's row)
//   key:Escape   press Escape in the active window
//   print:NAME   write the text of the label NAME to standard output
// VELBROOK_SHARE_SLOW_SOURCE names a file that reads as from a slow disk or a network
// share: each read of it waits 25 ms, so a copy of a large file is still running when
// the test acts on it.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

struct SlowSource {
    bool named = false;
    dev_t device = 0;
    ino_t inode = 0;
};

SlowSource slowSource()
{
    const char *path = std::getenv("VELBROOK_SHARE_SLOW_SOURCE");
    struct stat info {};
    if (!path || ::stat(path, &info) != 0) {
        return {};
    }
    return {true, info.st_dev, info.st_ino};
}

} // namespace

// The program's own definition comes before the C library's, so every read of the
// program comes here; only those of the slow source wait.
extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    static const SlowSource slow = slowSource();
    struct stat info {};
    if (slow.named && ::fstat(fd, &info) == 0 && info.st_dev == slow.device && info.st_ino == slow.inode) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ssize_t(::syscall(SYS_read, fd, buffer, count));
}

namespace {

QWidget *visibleWidget(const QString &name, bool byClass = false)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QWidget *widget : top->findChildren<QWidget *>(byClass ? QString() : name)) {
            if (byClass && QString::fromLatin1(widget->metaObject()->className()) != name) {
                continue;
            }
            if (widget->isVisible() && widget->window()->isActiveWindow()) {
                return widget;
            }
        }
    }
    return nullptr;
}

// True when the step is done.
bool perform(const QString &step)
{
    const QString verb = step.section(u':', 0, 0);
    const QString name = step.section(u':', 1);
    if (verb == u"key") {
        QWidget *window = QApplication::activeWindow();
        if (!window) {
            return false;
        }
        QTest::keyClick(window, name == u"Escape" ? Qt::Key_Escape : Qt::Key_Return);
        return true;
    }
    QWidget *widget = visibleWidget(name, verb == u"click-first");
    if (!widget) {
        return false;
    }
    if (verb == u"click" || verb == u"click-first") {
        if (!widget->isEnabled()) {
            return false;
        }
        QTest::mouseClick(widget, Qt::LeftButton);
    } else if (verb == u"print") {
        auto *label = qobject_cast<QLabel *>(widget);
        std::printf("%s\n", label ? qPrintable(label->text()) : "");
        std::fflush(stdout);
    }
    return true;
}

void startDriver()
{
    QStringList steps = qEnvironmentVariable("VELBROOK_SHARE_DRIVER").split(u';', Qt::SkipEmptyParts);
    if (steps.isEmpty()) {
        return;
    }
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, steps]() mutable {
        if (!steps.isEmpty() && perform(steps.constFirst())) {
            steps.removeFirst();
        }
        if (steps.isEmpty()) {
            timer->stop();
        }
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
