/*
 * Runs SessionFileBrowser and SessionAudioPreview end to end through the client held by ClientRig,
 * so every call becomes a real request to the service double, which records it. Fixture seeds an
 * engineer, booking 501 with one delivered file and prep item 7, and stores the account with a
 * credential in the memory vault. Each test then drives load, deleteFile or toggle through runSync
 * and checks both the model's state and the requests the service recorded. The sign-in tests break
 * access before any call, either by emptying the vault or by marking the account locked.
 */
#include "RecordingPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/model/SessionFileBrowser.h"
#include "app/session_files/model/VelbrookClientSessionFiles.h"
#include "client/MacSessionExpired.h"
#include "support/ClientRig.h"
#include "support/RunSync.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace velbrook::test;

namespace {

// The bytes the service holds for each file; previewPlaysTheServicesLink compares what the preview
// link serves against them.
const QByteArray mixBytes = "RIFF the delivered mix";
const QByteArray beatBytes = "RIFF the artist's beat";

// An unlocked Engineer with booking 501: one delivered file and prep item 7, both audio;
// the browser and the preview talk to the service double through the real client.
struct Fixture {
    ClientRig rig;
    QString userId;
    QString deliveredId;
    // Declared after rig so that rig.client already exists when this is built; the members are
    // initialized in declaration order.
    VelbrookClientSessionFiles files{*rig.client};
    SessionFileBrowser browser;
    // Raw pointer kept for inspection after the unique_ptr below takes ownership. It is declared
    // before preview so it is set before preview is built.
    RecordingPreviewEngine *engine = new RecordingPreviewEngine;
    SessionAudioPreview preview{std::unique_ptr<AudioPreviewPlaying>(engine), rig.clock};

    Fixture()
    {
        userId = rig.world.seedEngineer(QStringLiteral("eng@example.com"), QStringLiteral("secret"));
        FakeVelbrookService::Booking booking = rig.world.booking(501, 11, QStringLiteral("Mara"));
        const QString path = QStringLiteral("501/a/mix.wav");
        // Derived from the storage path by the service double. Tests compare ids and the DELETE
        // query against it rather than against a literal.
        deliveredId = FakeVelbrookService::deliveredFileId(path);
        booking.files = {{deliveredId, QStringLiteral("mix.wav"), QStringLiteral("wav"), mixBytes, {}, {}, path}};
        FakeVelbrookService::PrepItem prep;
        prep.id = 7;
        prep.name = QStringLiteral("beat.wav");
        prep.format = QStringLiteral("wav");
        prep.bytes = beatBytes;
        booking.prep = {prep};
        rig.service.addBooking(booking);
        // Stores the account and puts an issued credential in the memory vault. Clearing the vault
        // later is how the "saved sign-in gone" case is produced.
        rig.store->upsertAccount(rig.account(userId), true);
        rig.memoryVault.put(rig.issue(userId), userId);
    }

    QCoro::Task<> load() { return browser.load(userId, 501, files); }

    // Returns "no answer" when the reply has not finished within 10000 ms. isFinished is checked
    // first because a reply that finished before the spy existed would never signal it.
    QByteArray fetch(const QUrl &url)
    {
        QNetworkReply *reply = rig.network.get(QNetworkRequest(url));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(10000)) {
            return "no answer";
        }
        // The deletion is deferred to the event loop, so the reply can still be read below.
        reply->deleteLater();
        return reply->readAll();
    }
};

} // namespace

class TestSessionFilesService : public QObject {
    Q_OBJECT

private slots:
    void loadShowsTheSessionsFilesAndPrep()
    {
        Fixture fixture;
        runSync(fixture.load());

        QVERIFY(!fixture.browser.isLoading());
        QCOMPARE(fixture.browser.errorMessage(), std::nullopt);
        const std::optional<SessionFilesResponse> &response = fixture.browser.response();
        QVERIFY(response);
        QCOMPARE(response->session.id, 501);
        QCOMPARE(response->session.artistName, QStringLiteral("Mara"));
        QCOMPARE(response->files.size(), 1);
        QCOMPARE(response->files.first().id, fixture.deliveredId);
        QVERIFY(response->prep);
        QCOMPARE(response->prep->size(), 1);
        // A prep item's preview id is "prep:" followed by its numeric id, here 7.
        QCOMPARE(response->prep->first().previewFileID(), QStringLiteral("prep:7"));
    }

    void deletionRemovesTheFileAtTheServiceAndReloads()
    {
        Fixture fixture;
        runSync(fixture.load());
        const SessionFile delivered = fixture.browser.response()->files.first();

        // The same client-backed object serves as both the loader and the deleter.
        runSync(fixture.browser.deleteFile(delivered, fixture.userId, 501, fixture.files, fixture.files));
        QCOMPARE(fixture.rig.service.booking(501)->files.size(), 0);
        const auto deletions = fixture.rig.service.requests("DELETE", QStringLiteral("/api/engineer/session-files"));
        QCOMPARE(deletions.size(), 1);
        // The deletion names both the booking and the file in the query, with the id the service
        // derived.
        QCOMPARE(deletions.first().query, QStringLiteral("booking_id=501&file_id=") + fixture.deliveredId);
        // Two GETs: the fixture's load and the reload the deletion starts after it succeeds.
        QCOMPARE(fixture.rig.service.requests("GET", QStringLiteral("/api/mac/sessions/501/files")).size(), 2);
        QVERIFY(fixture.browser.response());
        QVERIFY(fixture.browser.response()->files.isEmpty());
        QCOMPARE(fixture.browser.deletingFileID(), std::nullopt);
        QCOMPARE(fixture.browser.deletionError(), std::nullopt);
        QVERIFY(!fixture.browser.isLoading());
    }

    void previewPlaysTheServicesLink_data()
    {
        QTest::addColumn<bool>("prep");
        QTest::addColumn<QByteArray>("audio");
        QTest::newRow("delivered file") << false << mixBytes;
        QTest::newRow("prep:7") << true << beatBytes;
    }

    // Toggling returns while the player is still loading the link. The engine receives stop, load
    // of the link and resume, in that order. Prep items are asked for at the "prep" endpoint and
    // delivered files at "preview".
    void previewPlaysTheServicesLink()
    {
        QFETCH(bool, prep);
        QFETCH(QByteArray, audio);
        Fixture fixture;
        const QString fileID = prep ? QStringLiteral("prep:7") : fixture.deliveredId;

        runSync(fixture.preview.toggle(fileID, fixture.userId, 501, fixture.files));
        QCOMPARE(fixture.preview.errorMessage(), std::nullopt);
        QCOMPARE(fixture.preview.phase(), AudioPreviewPhase::loading);
        const std::optional<SessionAudioPreviewLink> &link = fixture.preview.link();
        QVERIFY(link);
        QCOMPARE(link->fileId, fileID);
        QCOMPARE(fixture.engine->take(), (QStringList{QStringLiteral("stop"),
                                                      QStringLiteral("load ") + link->url().toString(),
                                                      QStringLiteral("resume")}));
        const QString endpoint = prep ? QStringLiteral("prep") : QStringLiteral("preview");
        QCOMPARE(fixture.rig.service.requests("POST", QStringLiteral("/api/mac/sessions/501/files/") + endpoint).size(),
                 1);
        QCOMPARE(fixture.fetch(link->url()), audio);
    }

    void signInTroubleReachesTheUserInItsOwnWords_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");
        // The first refusal of a gone sign-in marks the account for sign-in, so each
        // model meets it on a fresh fixture.
        const QString unlock = QStringLiteral("Unlock this account again to open its private files.");
        for (const bool preview : {false, true}) {
            const char *model = preview ? "preview" : "browser";
            QTest::addRow("%s, saved sign-in gone", model) << preview << false << MacSessionExpired::description();
            QTest::addRow("%s, account locked", model) << preview << true << unlock;
        }
    }

    void signInTroubleReachesTheUserInItsOwnWords()
    {
        QFETCH(bool, preview);
        QFETCH(bool, locked);
        QFETCH(QString, message);
        Fixture fixture;
        // Requiring a password on switch, with an unlock that expired long ago, makes the account
        // count as locked while the stored credential stays intact.
        if (locked) {
            StoredAccount account = fixture.rig.account(fixture.userId);
            account.requiresPasswordOnSwitch = true;
            account.interactiveUnlockExpiresAt = StoredAccount::distantPast();
            fixture.rig.store->upsertAccount(account, true);
        } else {
            fixture.rig.memoryVault.items.clear();
        }

        if (preview) {
            runSync(fixture.preview.toggle(QStringLiteral("prep:7"), fixture.userId, 501, fixture.files));
            QCOMPARE(fixture.preview.phase(), AudioPreviewPhase::failed);
            QCOMPARE(fixture.preview.errorMessage(), std::optional(message));
            // On failure the preview only stops the engine and never loads a link.
            QCOMPARE(fixture.engine->take(), QStringList{QStringLiteral("stop")});
        } else {
            runSync(fixture.load());
            QCOMPARE(fixture.browser.errorMessage(), std::optional(message));
            QCOMPARE(fixture.browser.response(), std::nullopt);
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionFilesService)
#include "TestSessionFilesService.moc"
