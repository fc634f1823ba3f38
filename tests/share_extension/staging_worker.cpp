// Helper process for the staging tests: appends jobs to a container while the test
// process appends its own.
//   staging_worker append CONTAINER ACCOUNT COUNT  - COUNT jobs labelled "worker-<n>"
// It prints "ready" once it can write and starts on the first line it reads, so that the
// test starts its own appends at the same moment.
#include "foundation/store/SharedStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

using namespace velbrook;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args[1] != u"append") {
        std::fprintf(stderr, "usage: staging_worker append CONTAINER ACCOUNT COUNT\n");
        return 64;
    }
    try {
        SharedStore store(args[2]);
        std::puts("ready");
        std::fflush(stdout);
        char go[8];
        if (!std::fgets(go, sizeof go, stdin)) {
            std::fprintf(stderr, "no start signal\n");
            return 1;
        }
        for (int i = 0; i < args[4].toInt(); ++i) {
            UploadJob job;
            job.id = QUuid::createUuid();
            job.accountID = args[3];
            job.sessionLabel = QStringLiteral("worker-%1").arg(i);
            job.createdAt = job.updatedAt = QDateTime::currentDateTimeUtc();
            store.appendJob(job);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
