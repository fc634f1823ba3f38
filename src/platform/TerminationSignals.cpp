/*
 * Relays signals through a self-pipe: the handler writes each signal number as one byte to a
 * non-blocking pipe, and a QSocketNotifier on the read end calls readSignals, which emits
 * terminationRequested once per byte. The pipe ends and installed flags are file-level statics, so
 * a second instance finds the pipe open and installs nothing. The destructor restores default
 * handling only for the signals that were installed.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace velbrook {

namespace {

constexpr std::array watchedSignals{SIGTERM, SIGINT, SIGHUP};
int pipeEnds[2] = {-1, -1};
bool installed[watchedSignals.size()] = {};

extern "C" void writeSignalNumber(int signalNumber)
{
    // write may change errno, which the interrupted code may be about to read, so it is saved and
    // restored.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to end; dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = savedErrno;
}

void restoreDefaults()
{
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        if (std::exchange(installed[i], false)) {
            std::signal(watchedSignals[i], SIG_DFL);
        }
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes most system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        const int signalNumber = watchedSignals[i];
        struct sigaction before {};
        ::sigaction(signalNumber, nullptr, &before);
        // Started with the signal ignored (nohup, a script's background job), the program
        // keeps it ignored, as whoever started it asked.
        if (before.sa_handler == SIG_IGN) {
            continue;
        }
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            // On a failed install, the handlers already installed and the pipe are undone, so
            // isWatching stays false.
            restoreDefaults();
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            pipeEnds[0] = pipeEnds[1] = -1;
            return;
        }
        installed[i] = true;
    }
    m_notifier = new QSocketNotifier(qintptr(pipeEnds[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier) {
        return;
    }
    restoreDefaults();
    delete m_notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readSignals()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    // The read end is non-blocking, so the loop ends once the pipe is drained instead of waiting.
    while ((count = ::read(pipeEnds[0], numbers, sizeof(numbers))) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            emit terminationRequested(numbers[i]);
        }
    }
}

} // namespace velbrook
