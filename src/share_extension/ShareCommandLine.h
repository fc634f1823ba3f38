#pragma once

#include "share_extension/IntakeSource.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace velbrook {

// The share tool's command line: every argument after the program's name is one item
// the file manager handed over, read before Qt sees the command line, so a file named
// like one of Qt's options ("-platform", "-style") is still a file. Only a leading "--"
// is dropped: it is how a launcher marks the end of options.
class ShareCommandLine {
public:
    static QList<QByteArray> arguments(int argc, const char *const *argv);

    // One LocalIntakeSource per argument, in order.
    static QList<std::shared_ptr<IntakeSource>> items(const QList<QByteArray> &arguments);
};

} // namespace velbrook
