// Helper process for the store tests: several of these change or read one container
// at the same time.
//   store_worker write CONTAINER WRITER COUNT  - COUNT mutations, each adding one marker account
//   store_worker read CONTAINER STOP_FILE      - loads the state until STOP_FILE exists: prints
//                                                "reading" after the first load, the count at the end
//   store_worker queue-lock CONTAINER          - takes the upload queue's lock as the app does, prints
//                                                its standing ("held", "heldElsewhere", …) and keeps
//                                                it until its standard input ends (its test's end
//                                                included, however that test ends)
#include "foundation/store/QueueRunnerLock.h"
#include "foundation/store/SharedStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <exception>

using namespace velbrook;

namespace {

int write(const QString &container, const QString &writer, int count)
{
    SharedStore store(container);
    for (int i = 0; i < count; ++i) {
        store.mutate([&](CompanionState &state) {
            StoredAccount marker;
            marker.id = QStringLiteral("w%1-%2").arg(writer).arg(i);
            marker.email = marker.id + QStringLiteral("@example.com");
            marker.addedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
            state.accounts.append(marker);
        });
    }
    return 0;
}

int read(const QString &container, const QString &stopFile)
{
    SharedStore store(container);
    QElapsedTimer elapsed;
    elapsed.start();
    qsizetype previous = 0;
    int reads = 0;
    while (!QFileInfo::exists(stopFile)) {
        if (elapsed.elapsed() > 120000) {
            std::fprintf(stderr, "reader: never told to stop\n");
            return 2;
        }
        const qsizetype seen = store.loadState().accounts.size();
        if (seen < previous) {
            std::fprintf(stderr, "reader: markers went from %lld to %lld\n", qlonglong(previous),
                         qlonglong(seen));
            return 1;
        }
        previous = seen;
        if (++reads == 1) {
            // The test starts what it measures once its readers are at work.
            std::puts("reading");
            std::fflush(stdout);
        }
    }
    std::printf("%d\n", reads);
    return 0;
}

int holdQueueLock(const QString &container)
{
    const QueueRunnerLock lock(container);
    const char *standing = "other";
    switch (lock.standing()) {
    case QueueRunnerLock::Standing::held:
        standing = "held";
        break;
    case QueueRunnerLock::Standing::heldElsewhere:
        standing = "heldElsewhere";
        break;
    default:
        break;
    }
    std::puts(standing);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 5 && args[1] == u"write") {
            return write(args[2], args[3], args[4].toInt());
        }
        if (args.size() == 4 && args[1] == u"read") {
            return read(args[2], args[3]);
        }
        if (args.size() == 3 && args[1] == u"queue-lock") {
            return holdQueueLock(args[2]);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: store_worker write CONTAINER WRITER COUNT | read CONTAINER STOP_FILE | "
                         "queue-lock CONTAINER\n");
    return 64;
}
