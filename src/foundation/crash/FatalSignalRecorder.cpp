/*
 * Records a fatal signal as one JSON line at a fixed path, using only what install prepared.
 * install encodes the fixed fields, removes the closing brace and leaves the text open at
 * "timestamp":. It then installs onFatalSignal on an alternate stack with SA_RESETHAND. The
 * handler writes that prefix, the current time, the number and the name, closes the brace and
 * re-raises. The write helpers use no allocation or stdio, so they can run inside the handler.
 */
#include "foundation/crash/FatalSignalRecorder.h"

#include "foundation/base/JSONCoding.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace velbrook {

namespace {
struct Fatal {
    int number;
    const char *name;
};
constexpr Fatal fatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"},
};

// Set once before the handlers are installed, never changed or freed afterwards.
const std::string *pendingPath = nullptr;
const std::string *eventPrefix = nullptr;
// Only the first thread to reach the handler writes the file; a second fault elsewhere goes
// straight to raise.
std::atomic_flag handling = ATOMIC_FLAG_INIT;
// Makes install one-shot for the process.
std::atomic_flag installed = ATOMIC_FLAG_INIT;

// Loops over short writes and stops silently on an error or a zero return, since a handler has
// nowhere to report either.
void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) {
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void writeText(int fd, const char *text)
{
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    writeAll(fd, text, length);
}

void writeNumber(int fd, long long value)
{
    char digits[24];
    size_t position = sizeof digits;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the most negative value correct, and 24 bytes hold 20
    // digits plus a sign. E.g. -42 fills '2', '4', then '-' from the end and writes "-42".
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[--position] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (negative) {
        digits[--position] = '-';
    }
    writeAll(fd, digits + position, sizeof digits - position);
}

extern "C" void onFatalSignal(int number, siginfo_t *, void *)
{
    if (!handling.test_and_set()) {
        const int fd =
            ::open(pendingPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            // Kept for a number not in the table.
            const char *name = "UNKNOWN";
            for (const Fatal &fatal : fatalSignals) {
                if (fatal.number == number) {
                    name = fatal.name;
                }
            }
            writeAll(fd, eventPrefix->data(), eventPrefix->size());
            writeNumber(fd, static_cast<long long>(::time(nullptr)));
            writeText(fd, ",\"signal\":");
            writeNumber(fd, number);
            writeText(fd, ",\"signalName\":\"");
            writeText(fd, name);
            writeText(fd, "\"}\n");
            ::close(fd);
        }
    }
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(number);
}

void installAlternateStack()
{
    // A stack overflow leaves no room to run the handler on the faulting stack.
    static char memory[64 * 1024];
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = sizeof memory;
    ::sigaltstack(&stack, nullptr);
}
} // namespace

bool FatalSignalRecorder::install(const QString &filePath, const QJsonObject &fixedFields)
{
    if (installed.test_and_set()) {
        return false;
    }
    // E.g. {"release":"1"} becomes {"release":"1","timestamp": and an empty object becomes
    // {"timestamp":. The handler appends the rest.
    QByteArray fixed = makeJSONEncoder().encode(fixedFields);
    fixed.chop(1);
    if (!fixedFields.isEmpty()) {
        fixed.append(',');
    }
    fixed.append("\"timestamp\":");
    // Heap copies that are never freed, so the handler reads neither Qt objects nor a string being
    // destroyed.
    pendingPath = new std::string(QFile::encodeName(filePath).toStdString());
    eventPrefix = new std::string(fixed.toStdString());

    installAlternateStack();
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK runs the handler on the stack set up above. SA_RESETHAND restores the default
    // action on entry, which the closing raise depends on.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const Fatal &fatal : fatalSignals) {
        ::sigaction(fatal.number, &action, nullptr);
    }
    return true;
}

} // namespace velbrook
