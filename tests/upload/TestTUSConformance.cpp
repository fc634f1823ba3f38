/*
 * Runs the uploader against a separately installed TUS peer process that writes each upload into
 * the temporary directory's store folder, so every test can compare what the peer stored with the
 * file that was sent. initTestCase must run first: it creates the store, starts the peer and keeps
 * its port. Tests use that port directly or put a ForwardingProxy in front of it to throttle and
 * count the forwarded bytes. Each test writes seeded random bytes to a file, calls upload and
 * checks the resume-state reports, the final state and the stored bytes.
 */
#include "support/ForwardingProxy.h"
#include "support/RunSync.h"
#include "support/TusPeer.h"
#include "upload/TUSUploader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velbrook;
using velbrook::test::ForwardingProxy;
using velbrook::test::TusPeer;
using namespace std::chrono_literals;

namespace {

const QString signature = QStringLiteral("conformance-signature");
const QString apiKey = QStringLiteral("conformance-anon-key");

// Fills whole 32-bit words first, then the size % 4 tail bytes one at a time; for size 10, two
// words cover bytes 0 to 7 and the loop sets bytes 8 and 9. The same seed always gives the same
// bytes.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i) {
        bytes[i] = static_cast<char>(generator.generate());
    }
    return bytes;
}

// result is assigned only when upload returns; reports and progress grow during the call.
struct Outcome {
    TUSResumeState result;
    QList<TUSResumeState> reports;
    QList<double> progress;
};

QCoro::Task<> record(QList<TUSResumeState> *reports, TUSResumeState state)
{
    reports->append(state);
    co_return;
}

QCoro::Task<> recordProgress(QList<double> *progress, double fraction)
{
    progress->append(fraction);
    co_return;
}

} // namespace

class TestTUSConformance : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_work;
    // Started once in initTestCase and shared by all tests, so uploads from earlier tests stay in
    // the store.
    TusPeer m_peer;
    quint16 m_peerPort = 0;
    QNetworkAccessManager m_network;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_work.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("cannot write the test file");
        }
        return path;
    }

    // The peer stores each upload under the last path segment of its upload URL; a missing file
    // gives an empty array, which never equals the test bytes.
    QByteArray storedUpload(const QUrl &uploadURL) const
    {
        QFile file(QDir(m_work.filePath(QStringLiteral("store"))).filePath(uploadURL.fileName()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Takes the port as a parameter so a test can aim the uploader at a proxy instead of the peer.
    static QUrl storageURL(quint16 port)
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/storage/v1/object/upload/sign/session-files/a.wav?token=t")
                .arg(port));
    }

    // Reports land in `outcome` as they come, so a call that throws leaves what the caller stored.
    void upload(Outcome &outcome, const QString &path, qint64 size, quint16 port,
                std::optional<QUrl> resumeURL = std::nullopt,
                std::shared_ptr<CancellationToken> cancellation = nullptr)
    {
        // Five entries allow five tries of a request, with short waits so retries stay quick.
        TUSUploader uploader(m_network, {0, 0.05, 0.1, 0.2, 0.4});
        QList<TUSResumeState> *reports = &outcome.reports;
        QList<double> *progress = &outcome.progress;
        // 120 s bounds the whole upload, including the throttled transfer in the cancellation
        // test.
        outcome.result = test::runSync(
            uploader.upload(
                QUrl::fromLocalFile(path), size, storageURL(port), signature, apiKey,
                QStringLiteral("session-files"), QStringLiteral("bookings/7/a.wav"),
                QStringLiteral("audio/wav"), resumeURL,
                [reports](TUSResumeState state) { return record(reports, state); },
                [progress](double fraction) { return recordProgress(progress, fraction); }, cancellation),
            120s);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        if (!TusPeer::isInstalled()) {
            QFAIL("the TUS peer is not installed: run scripts/setup.sh (npm ci in tests/peer)");
        }
        // The store must exist before the peer starts writing into it.
        QDir(m_work.path()).mkdir(QStringLiteral("store"));
        QVERIFY(m_peer.start(m_work.filePath(QStringLiteral("store")), signature, apiKey));
        m_peerPort = m_peer.port();
    }

    void wholeFileArrivesByteForByte()
    {
        const QByteArray bytes = randomBytes(13'000'000, 1);
        const QString path = writeFile(QStringLiteral("whole.bin"), bytes);

        Outcome outcome;
        upload(outcome, path, bytes.size(), m_peerPort);

        QCOMPARE(outcome.result.uploadedBytes, 13'000'000);
        QList<qint64> offsets;
        for (const TUSResumeState &state : outcome.reports) {
            QCOMPARE(state.uploadURL, outcome.result.uploadURL);
            offsets.append(state.uploadedBytes);
        }
        // Chunks are 6 MiB (6,291,456 bytes), so 13,000,000 bytes give reports after creation (0),
        // after one chunk, after two chunks (12,582,912) and at the end.
        QCOMPARE(offsets, (QList<qint64>{0, 6'291'456, 12'582'912, 13'000'000}));
        // Body-sent reports of the chunks come on top of the four step reports.
        QVERIFY(outcome.progress.size() > outcome.reports.size());
        QCOMPARE(outcome.progress.last(), 1.0);
        QVERIFY(storedUpload(outcome.result.uploadURL) == bytes);
    }

    void cancelledMidChunkResumesFromTheServersOffset()
    {
        const QByteArray bytes = randomBytes(13'000'000, 2);
        const QString path = writeFile(QStringLiteral("cut.bin"), bytes);
        ForwardingProxy proxy(m_peerPort);
        // 32 KiB per tick slows the transfer so the cancel lands partway through the second chunk.
        proxy.bytesPerTick = 32 * 1024;
        auto token = CancellationToken::create();
        // Cancel once about 2 MiB of the second chunk has passed on to the server.
        proxy.onForwarded = [&proxy, token] {
            // 8 MiB is the 6 MiB first chunk plus about 2 MiB of the second.
            if (proxy.forwarded >= 8 * 1024 * 1024) {
                token->cancel();
            }
        };

        Outcome cut;
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 upload(cut, path, bytes.size(), proxy.serverPort(), {}, token));
        // The last report is the end of the first chunk; the cut second chunk was never reported.
        QCOMPARE(cut.reports.last().uploadedBytes, 6'291'456);

        // The resumed run goes through the same proxy, now unthrottled and without the cancel
        // hook.
        proxy.bytesPerTick = 0;
        proxy.onForwarded = nullptr;
        const QUrl stored = cut.reports.last().uploadURL;
        Outcome resumed;
        upload(resumed, path, bytes.size(), proxy.serverPort(), stored);

        // The first report of the resumed run is the offset the server gives back for the stored
        // URL.
        const qint64 serverOffset = resumed.reports.first().uploadedBytes;
        QCOMPARE(resumed.reports.first().uploadURL, stored);
        // An offset past the first chunk that is not a chunk multiple shows the peer kept the
        // partial bytes of the cut chunk.
        QVERIFY2(serverOffset > 6'291'456 && serverOffset % 6'291'456 != 0,
                 qPrintable(QString::number(serverOffset)));
        // The next chunk starts at the server's offset; e.g. at 8,400,000 it would be
        // min(14,691,456, 13,000,000) = 13,000,000.
        QCOMPARE(resumed.reports.at(1).uploadedBytes, std::min<qint64>(serverOffset + 6'291'456, 13'000'000));
        QCOMPARE(resumed.result.uploadedBytes, 13'000'000);
        QVERIFY(storedUpload(stored) == bytes);
    }

    void unknownStoredUploadLeadsToANewOne()
    {
        const QByteArray bytes = randomBytes(100'000, 3);
        const QString path = writeFile(QStringLiteral("unknown.bin"), bytes);
        const QUrl unknown(
            QStringLiteral(
                "http://127.0.0.1:%1/storage/v1/upload/resumable/sign/00000000000000000000000000000000")
                .arg(m_peerPort));

        Outcome outcome;
        upload(outcome, path, bytes.size(), m_peerPort, unknown);

        // A report at 0 under a URL other than the stored one shows a fresh upload was created.
        QCOMPARE(outcome.reports.first().uploadedBytes, 0);
        QVERIFY(outcome.reports.first().uploadURL != unknown);
        QCOMPARE(outcome.result.uploadedBytes, 100'000);
        QVERIFY(storedUpload(outcome.result.uploadURL) == bytes);
    }

    void completedUploadSendsNoChunk()
    {
        const QByteArray bytes = randomBytes(300'000, 4);
        const QString path = writeFile(QStringLiteral("done.bin"), bytes);
        ForwardingProxy proxy(m_peerPort);
        Outcome first;
        upload(first, path, bytes.size(), proxy.serverPort());
        const qint64 sentFirst = proxy.forwarded;

        Outcome again;
        upload(again, path, bytes.size(), proxy.serverPort(), first.result.uploadURL);

        // A finished stored upload yields exactly one report, equal to the first run's final
        // state.
        QCOMPARE(again.reports, (QList<TUSResumeState>{first.result}));
        QCOMPARE(again.result, first.result);
        // 2000 bytes is room for one offset query and its answer, far below any chunk body.
        QVERIFY2(proxy.forwarded - sentFirst < 2000, "only an offset query should have been sent");
    }
};

QTEST_GUILESS_MAIN(TestTUSConformance)
#include "TestTUSConformance.moc"
