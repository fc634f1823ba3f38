#pragma once

#include <QJsonObject>
#include <QString>

namespace velbrook {

// Leaves a small pending event on disk when the process dies of a fatal signal
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), then lets the signal take its default
// action. Everything the handler writes is prepared at install time, so the handler
// itself only calls open, write, close, time and raise.
//
// The file is a JSON object: the fixed fields given to install() plus "timestamp"
// (seconds since 1970), "signal" (its number) and "signalName" ("SIGSEGV").
class FatalSignalRecorder {
public:
    // Once per process; later calls do nothing and return false. The file is created
    // with owner-only access.
    static bool install(const QString &filePath, const QJsonObject &fixedFields);
};

} // namespace velbrook
