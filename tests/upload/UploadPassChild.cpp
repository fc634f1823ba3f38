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
#include "upload/TUSUploader.h"
#include "upload/UploadProcessor.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <unistd.h>

#include <cstdio>

using namespace velbrook;

namespace {

void mark(const QByteArray &marker)
{
    std::printf("%s\n", marker.constData());
    std::fflush(stdout);
}

class MarkingNetwork : public QNetworkAccessManager {
public:
    explicit MarkingNetwork(int holdAfterChunk) : m_holdAfterChunk(holdAfterChunk) {}

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
        if (request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "PATCH") {
            const int chunk = ++m_chunks;
            // Connected before the caller's own handler, so this runs first.
            connect(reply, &QNetworkReply::finished, this, [this, chunk] {
                mark("chunk-answered " + QByteArray::number(chunk));
                if (chunk == m_holdAfterChunk) {
                    for (;;) {
                        ::pause();
                    }
                }
            });
        }
        return reply;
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
    MarkingNetwork network(holdAfterChunk);
    VelbrookClient client(serviceURL, network, vault, store);
    TUSUploader uploader(network, {0, 0.05, 0.05});
    test::RecordingNotifications notifications;
    UploadProcessor processor(store, client, uploader, notifications, Clock::system(),
                              [](const std::exception &, const QString &) {});

    test::runSync(processor.processQueue(), std::chrono::minutes(2));
    mark("pass-ended");
    return 0;
}
