/*
 * Copies argv into byte strings with no decoding, then wraps each in a LocalIntakeSource in the
 * same order.
 */
#include "share_extension/ShareCommandLine.h"

#include "share_extension/LocalIntakeSource.h"

namespace velbrook {

QList<QByteArray> ShareCommandLine::arguments(int argc, const char *const *argv)
{
    QList<QByteArray> result;
    // Index 0 is the program's name.
    for (int index = 1; index < argc; ++index) {
        result.append(QByteArray(argv[index]));
    }
    // Only one leading "--" goes: ["--", "--"] leaves one "--" as a file item.
    if (!result.isEmpty() && result.constFirst() == "--") {
        result.removeFirst();
    }
    return result;
}

QList<std::shared_ptr<IntakeSource>> ShareCommandLine::items(const QList<QByteArray> &arguments)
{
    QList<std::shared_ptr<IntakeSource>> result;
    for (const QByteArray &argument : arguments) {
        // An empty argument still becomes an item, with no path.
        result.append(std::make_shared<LocalIntakeSource>(argument));
    }
    return result;
}

} // namespace velbrook
