#pragma once

#include "FakeIntakeSource.h"

#include "client/VelbrookClient.h"
#include "doubles/ServiceDoubles.h"
#include "foundation/base/CancellationToken.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/store/SharedStore.h"
#include "share_extension/ShareViewModel.h"
#include "support/ManualClock.h"
#include "support/RunSync.h"
#include "support/TemporaryContainer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace velbrook::test {

// A share request end to end: the model over the service doubles on loopback, the real
// store in a temporary container, the real keychain on the private bus and one manual
// clock; the user's files are real files, the host's hand-off and request functions are
// recorded. Call share() with the files, then start the model.
struct ShareRig {
    using Phase = ShareViewModel::Phase;

    TemporaryContainer container;
    ManualClock clock;
    doubles::ServiceDoubles world{clock};
    QNetworkAccessManager network;
    KeychainVault vault{KeychainVault::Process::shareTool};
    SharedStore store{container.containerPath(), clock};
    std::unique_ptr<VelbrookClient> client;
    QTemporaryDir userFiles;
    QList<std::shared_ptr<FakeIntakeSource>> sources;

    // The hand-off: every URL asked for, the answer, and whether it waits for release().
    QList<QUrl> handOffs;
    bool appOpens = true;
    bool holdHandOff = false;
    int finished = 0;
    QList<std::exception_ptr> cancellations;

    std::unique_ptr<ShareViewModel> model;
    QList<Phase> phases;

    const QString password = QStringLiteral("secret1");

    ShareRig()
    {
        world.start();
        client = std::make_unique<VelbrookClient>(world.service.baseUrl(), network, vault, store, clock);
    }

    // Shares files of these sizes, named "Take <n>.wav", through the given hand-off
    // (by default the recorded one).
    void share(const QList<qint64> &sizes, ShareViewModel::OpenContainingApp handOff = {})
    {
        QList<std::shared_ptr<IntakeSource>> items;
        for (qsizetype index = 0; index < sizes.size(); ++index) {
            const QString name = QStringLiteral("Take %1.wav").arg(index + 1);
            const QString path = userFiles.filePath(name);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(QByteArray(sizes[index], char('a' + index))) != sizes[index]) {
                qFatal("could not write a shared file");
            }
            sources.append(std::make_shared<FakeIntakeSource>(name, QFile::encodeName(path)));
            items.append(sources.last());
        }
        if (!handOff) {
            handOff = [this](QUrl url) {
                return recordHandOff(this, std::move(url));
            };
        }
        model = std::make_unique<ShareViewModel>(
            items, store, *client, handOff, [this] { ++finished; },
            [this](std::exception_ptr error) { cancellations.append(error); }, clock);
        QObject::connect(model.get(), &ShareViewModel::phaseChanged, model.get(),
                         [this] { phases.append(model->phase()); });
    }

    static QCoro::Task<bool> recordHandOff(ShareRig *rig, QUrl url)
    {
        rig->handOffs.append(url);
        while (rig->holdHandOff) {
            co_await sleepFor(std::chrono::milliseconds(5), nullptr);
        }
        co_return rig->appOpens;
    }

    // An Engineer with one session (booking 501 of "Mara"), signed in through the client:
    // stored, with its token in the keychain and unlocked for 300 seconds when
    // `passwordOnSwitch`, for good otherwise.
    StoredAccount signedInEngineer(const QString &email, qint64 engineerId, bool passwordOnSwitch)
    {
        world.seedEngineer(email, password, {engineerId, QStringLiteral("Ada")});
        world.seedBooking(500 + engineerId, engineerId, QStringLiteral("Mara"));
        MacAuthenticationContext context;
        context.requiresEngineerProfile = true;
        context.requiresPasswordOnSwitch = passwordOnSwitch;
        return runSync(client->signIn(email, password, context));
    }

    // A stored account written straight into the state file: nothing to sign in with.
    void storeAccount(const QString &id, bool engineer, bool locked = false)
    {
        StoredAccount account;
        account.id = id;
        account.email = id + QStringLiteral("@example.com");
        account.displayName = id;
        if (engineer) {
            account.engineers = {EngineerIdentity{11, 7, QStringLiteral("North Room"), id,
                                                  QStringLiteral("Mix engineer"), std::nullopt}};
        }
        account.requiresPasswordOnSwitch = locked;
        account.lastAuthenticatedAt = clock.now().addSecs(-3600);
        account.addedAt = clock.now().addSecs(-3600);
        store.upsertAccount(account, false);
    }

    void breakStateFile() const
    {
        QFile file(store.stateURL().toLocalFile());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("not json");
    }

    // Runs start() and, with exactly one session listed, chooses it.
    void startAndChooseTheSession()
    {
        runSync(model->start());
        if (model->sessions().size() == 1) {
            model->selectSession(model->sessions().constFirst());
        }
    }

    QString shareFolder() const
    {
        return store.incomingRootURL().toLocalFile() + u'/' + JSONValue::uuidText(model->shareID());
    }
    QStringList queueFolders() const
    {
        return QDir(store.queueRootURL().toLocalFile()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    int passwordGrants() const
    {
        int count = 0;
        for (const auto &request : world.auth.requests("POST", QStringLiteral("/auth/v1/token"))) {
            count += request.query == QStringLiteral("grant_type=password") ? 1 : 0;
        }
        return count;
    }
};

} // namespace velbrook::test
