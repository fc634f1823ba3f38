// One upload pass in a process of its own, for the crash-safety test, which kills it.
//
//   upload_pass_child CONTAINER SERVICE_URL [HOLD_AFTER_CHUNK]
//
// The account's token comes in VELBROOK_CHILD_TOKEN (the vault's encoded form). Prints
// "chunk-answered N" when the answer to the N-th chunk has arrived; with HOLD_AFTER_CHUNK
// = N it then stops right there, before the uploader sees the answer (so before the
// resume state is written), and waits to be killed. Prints "pass-ended" at the end.

#include "client/VelbrookClient.h"
#include "foundation/store/SharedStore.h"
#include "support/MemoryTokenVault.h"
#include "support/RecordingNotifications.h"
#include "support/RunSync.h"
#include "upload/StorageTransport.h"
#include "upload/TUSUploader.h"
#include "upload/UploadProcessor.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <unistd.h>

#include <cstdio>

using namespace velbrook;

namespace {

void mark(const QByteArray &marker)
{
    std::printf("%s\n", marker.constData());
    std::fflush(stdout);
}

class MarkingTransport : public StorageTransport {
public:
    MarkingTransport(QNetworkAccessManager &session, int holdAfterChunk)
        : StorageTransport(session), m_holdAfterChunk(holdAfterChunk)
    {}

    QCoro::Task<StorageResponse> send(StorageChannel &channel, StorageRequest request) override
    {
        const bool chunk = request.method == "PATCH";
        QCoro::Task<StorageResponse> sent = StorageTransport::send(channel, std::move(request));
        StorageResponse response = co_await std::move(sent);
        if (chunk) {
            const int number = ++m_chunks;
            mark("chunk-answered " + QByteArray::number(number));
            if (number == m_holdAfterChunk) {
                for (;;) {
                    ::pause();
                }
            }
        }
        co_return response;
    }

private:
    int m_holdAfterChunk;
    int m_chunks = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        return 2;
    }
    const QString container = QString::fromLocal8Bit(argv[1]);
    const QUrl serviceURL(QString::fromLocal8Bit(argv[2]));
    const int holdAfterChunk = argc > 3 ? QByteArray(argv[3]).toInt() : 0;
    const AuthTokenBundle token = AuthTokenBundle::decode(qgetenv("VELBROOK_CHILD_TOKEN"));

    test::MemoryTokenVault vault;
    vault.put(token, token.user.id);
    SharedStore store(container);
    QNetworkAccessManager network;
    VelbrookClient client(serviceURL, network, vault, store);
    MarkingTransport transport(network, holdAfterChunk);
    TUSUploader uploader(transport, {0, 0.05, 0.05});
    test::RecordingNotifications notifications;
    UploadProcessor processor(store, client, uploader, notifications, Clock::system(),
                              [](const std::exception &, const QString &) {});

    test::runSync(processor.processQueue(), std::chrono::minutes(2));
    mark("pass-ended");
    return 0;
}
