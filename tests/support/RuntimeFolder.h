#pragma once

#include <QDir>
#include <QTemporaryDir>

namespace velbrook::test {

// A runtime folder for programs that listen on a socket in it. A socket's path holds at most
// 107 bytes, and the default template, named after the test program, takes a third of them:
// under a deep temporary folder the app's hand-off socket would no longer fit. This one's
// own name is short.
class RuntimeFolder : public QTemporaryDir {
public:
    RuntimeFolder() : QTemporaryDir(QDir::tempPath() + QStringLiteral("/run-XXXXXX")) {}
};

} // namespace velbrook::test
