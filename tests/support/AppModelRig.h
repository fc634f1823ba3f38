#pragma once

#include "app/model/AppModel.h"
#include "app/model/UploadProcessorRunner.h"
#include "app/model/UploadQueueRunner.h"
#include "client/OAuthWebSession.h"
#include "client/VelbrookClient.h"
#include "doubles/ServiceDoubles.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/store/SharedStore.h"
#include "platform/AppUrlRouter.h"
#include "platform/ScreenLockWatcher.h"
#include "support/ManualClock.h"
#include "support/RecordingNotifications.h"
#include "support/RecordingUrlOpener.h"
#include "support/RunSync.h"
#include "support/TemporaryContainer.h"
#include "upload/TUSUploader.h"
#include "upload/UploadProcessor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace velbrook::test {

// A stored account written straight into the state file.
inline StoredAccount plainAccount(const QString &id, bool engineer, const QDateTime &addedAt)
{
    StoredAccount account;
    account.id = id;
    account.email = id + QStringLiteral("@example.com");
    account.displayName = id;
    if (engineer) {
        account.engineers = {EngineerIdentity{static_cast<qint64>(qHash(id) % 1000) + 1, 7,
                                              QStringLiteral("North Room"), id,
                                              QStringLiteral("Mix engineer"), std::nullopt}};
    }
    account.lastAuthenticatedAt = addedAt;
    account.addedAt = addedAt;
    return account;
}

inline UploadJob queuedJob(const QString &accountID, const QDateTime &createdAt,
                           UploadJobStatus status = UploadJobStatus::queued)
{
    UploadJob job;
    job.id = QUuid::createUuid();
    job.accountID = accountID;
    job.bookingID = 501;
    job.artistName = QStringLiteral("Artist");
    job.studioName = QStringLiteral("North Room");
    job.sessionLabel = QStringLiteral("Mix");
    job.status = status;
    job.createdAt = createdAt;
    job.updatedAt = createdAt;
    return job;
}

// Stands in for the upload processor: counts passes, runs a hook at the start and the
// end of each, and takes `duration` in between.
class ScriptedQueueRunner : public UploadQueueRunner {
public:
    QCoro::Task<> processQueue(std::shared_ptr<CancellationToken> cancellation) override
    {
        const int pass = ++passes;
        if (atStart) {
            atStart(pass);
        }
        try {
            co_await sleepFor(duration, cancellation);
        } catch (const CancellationError &) {
            ++cancelled;
        }
        if (atEnd) {
            atEnd(pass);
        }
    }

    int passes = 0;
    int cancelled = 0;
    std::chrono::milliseconds duration{0};
    std::function<void(int)> atStart;
    std::function<void(int)> atEnd;
};

// The model against the service doubles on loopback, the real store in a temporary
// container, the real keychain on the private bus and one manual clock for everyone.
struct AppModelRig {
    TemporaryContainer container;
    ManualClock clock;
    doubles::ServiceDoubles world{clock};
    doubles::FakeAuthService &auth = world.auth;
    doubles::FakeStorageServer &storage = world.storage;
    doubles::FakeVelbrookService &service = world.service;
    QNetworkAccessManager network;
    KeychainVault vault{KeychainVault::Process::app};
    SharedStore store{container.containerPath(), clock};
    std::unique_ptr<VelbrookClient> client;
    AppUrlRouter router;
    RecordingUrlOpener browser;
    std::unique_ptr<OAuthWebSession> webSession;
    RecordingNotifications notifications;
    ScriptedQueueRunner processor;
    // Only with `realProcessor`: the app's processor and uploader in place of the script.
    std::unique_ptr<TUSUploader> uploader;
    std::unique_ptr<UploadProcessor> uploadProcessor;
    std::unique_ptr<UploadProcessorRunner> uploadRunner;
    std::unique_ptr<AppModel> model;

    explicit AppModelRig(AppModel::Options options = fastOptions(), bool realProcessor = false)
    {
        world.start();
        client = std::make_unique<VelbrookClient>(service.baseUrl(), network, vault, store, clock);
        webSession = std::make_unique<OAuthWebSession>(router, browser);
        options.clock = &clock;
        UploadQueueRunner *runner = &processor;
        if (realProcessor) {
            uploader = std::make_unique<TUSUploader>(network, QList<double>{0, 0.01, 0.02});
            uploadProcessor =
                std::make_unique<UploadProcessor>(store, *client, *uploader, notifications, clock,
                                                  [](const std::exception &, const QString &) {});
            uploadRunner = std::make_unique<UploadProcessorRunner>(*uploadProcessor);
            runner = uploadRunner.get();
        }
        model = std::make_unique<AppModel>(store, *client, *runner, *webSession, notifications, options);
        model->listenTo(router);
    }

    // A pass goes on after it reports "not processing": it loads the sessions last. That
    // load, and the model's loops, which end at their next turn of the event loop once
    // the model is gone, finish here while the client and the doubles still exist;
    // otherwise their coroutines would be left suspended for good.
    ~AppModelRig()
    {
        if (!QTest::qWaitFor([this] { return !model->isProcessingUploads() && !model->isLoading(); })) {
            qWarning("the app model was still at work when its test ended");
        }
        model.reset();
        // A screen's own request may still be on its way: reading its token on the
        // keychain's thread, or on the network. The network manager deletes an unfinished
        // reply without a word, and a keychain read that ends after the client has gone
        // resumes into it; either would strand or crash whoever awaits it.
        const auto requestsOpen = [this] { return !network.findChildren<QNetworkReply *>().isEmpty(); };
        for (int round = 0; round < 10; ++round) {
            awaitKeychainCallsBefore();
            if (!QTest::qWaitFor([&] { return !requestsOpen(); })) {
                qWarning("a request was still open when its test ended");
                return;
            }
            // What a finished request led to may have asked the keychain again.
            awaitKeychainCallsBefore();
            if (!requestsOpen()) {
                return;
            }
        }
        qWarning("requests kept starting after their test ended");
    }

    // The keychain runs its calls one at a time, in order: when a call of ours has
    // finished, every earlier one has too and its result waits in the event queue.
    void awaitKeychainCallsBefore()
    {
        try {
            runSync(vault.loadToken(QStringLiteral("rig-settle")));
        } catch (const std::exception &) {
            // A test without a keyring: its own calls failed the same way, at once.
        }
        QCoreApplication::processEvents();
    }

    // Short loops, no input watching, and a screen-lock watcher that hears nothing.
    static AppModel::Options fastOptions()
    {
        AppModel::Options options;
        options.lockPollInterval = std::chrono::milliseconds(20);
        options.uploadRefreshInterval = std::chrono::milliseconds(5);
        options.watchUserInput = false;
        options.makeScreenLockWatcher = [] {
            return std::make_unique<ScreenLockWatcher>(QDBusConnection(QStringLiteral("none")),
                                                       QDBusConnection(QStringLiteral("none")));
        };
        return options;
    }

    // A user with an Engineer profile (id `engineerId`) at Studio 7, which has one booking
    // for that Engineer. Returns the user id.
    QString addEngineerUser(const QString &email, qint64 engineerId,
                            const QString &name = QStringLiteral("Ada"))
    {
        const QString userId = world.seedEngineer(email, password, {engineerId, name});
        world.seedBooking(500 + engineerId, engineerId, QStringLiteral("Artist of ") + name);
        return userId;
    }

    // A user who owns Studio 7, the Studio of every Engineer added.
    QString addOwnerUser(const QString &email) { return world.seedStudioOwner(email, password); }

    // Signs the user in through the client alone (stored, active, unlocked for 300 s).
    StoredAccount signInThroughClient(const QString &email, bool passwordOnSwitch)
    {
        MacAuthenticationContext context;
        context.requiresEngineerProfile = true;
        context.requiresPasswordOnSwitch = passwordOnSwitch;
        return runSync(client->signIn(email, password, context));
    }

    std::optional<StoredAccount> stored(const QString &id) const
    {
        for (const StoredAccount &account : store.loadState().accounts) {
            if (account.id == id) {
                return account;
            }
        }
        return std::nullopt;
    }

    // Stages one file and puts the job at the head of the list, as the share tool does.
    UploadJob stageJob(const QString &accountID, qint64 bookingID, const QByteArray &bytes)
    {
        UploadJob job = queuedJob(accountID, clock.now());
        job.bookingID = bookingID;
        const QString folder = JSONValue::uuidText(job.id);
        const QString root = store.queueRootURL().toLocalFile();
        QDir().mkpath(root + u'/' + folder);
        QueuedFile file;
        file.id = QUuid::createUuid();
        // Shared under a name with a space: the signed address then carries "%20".
        file.originalName = QStringLiteral("Final Mix.wav");
        file.stagedRelativePath =
            folder + u'/' + JSONValue::uuidText(file.id) + QStringLiteral("-Final_Mix.wav");
        file.size = bytes.size();
        QFile staged(root + u'/' + file.stagedRelativePath);
        if (!staged.open(QIODevice::WriteOnly) || staged.write(bytes) != bytes.size()) {
            qFatal("could not stage a file");
        }
        job.files.append(file);
        store.mutate([&](CompanionState &state) { state.jobs.prepend(job); });
        return job;
    }

    bool isLocked(const QString &id) const { return stored(id)->requiresInteractiveUnlock(clock.now()); }

    QString password = QStringLiteral("secret1");
};

} // namespace velbrook::test
