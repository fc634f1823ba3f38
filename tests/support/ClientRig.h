#pragma once

#include "client/VelbrookClient.h"
#include "doubles/ServiceDoubles.h"
#include "foundation/store/SharedStore.h"
#include "support/ManualClock.h"
#include "support/MemoryTokenVault.h"
#include "support/TemporaryContainer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

#include <memory>

namespace velbrook::test {

// The client against the service doubles on loopback, with the real store in a temporary
// container, an in-memory vault (or another one) and one manual clock for everyone.
struct ClientRig {
    TemporaryContainer container;
    ManualClock clock;
    doubles::ServiceDoubles world{clock};
    doubles::FakeAuthService &auth = world.auth;
    doubles::FakeStorageServer &storage = world.storage;
    doubles::FakeVelbrookService &service = world.service;
    QNetworkAccessManager network;
    MemoryTokenVault memoryVault;
    std::unique_ptr<SharedStore> store;
    std::unique_ptr<VelbrookClient> client;

    explicit ClientRig(SessionTokenVault *vault = nullptr, ClientTimeouts timeouts = {})
    {
        world.start();
        store = std::make_unique<SharedStore>(container.containerPath(), clock);
        client = std::make_unique<VelbrookClient>(service.baseUrl(), network, vault ? *vault : memoryVault,
                                                  *store, clock, timeouts);
    }

    // A live token pair of the Auth double for this user, expiring `lifetime` seconds from now
    // as far as the client can tell.
    AuthTokenBundle issue(const QString &userId, qint64 lifetime = 3600)
    {
        const auto pair = auth.issueTokens(userId);
        return AuthTokenBundle{pair.accessToken, pair.refreshToken, clock.now().addSecs(lifetime),
                               SupabaseAuthUser{userId, auth.user(userId)->email}};
    }

    StoredAccount account(const QString &id) const
    {
        StoredAccount stored;
        stored.id = id;
        stored.email = QStringLiteral("someone@example.com");
        stored.displayName = QStringLiteral("Someone");
        stored.engineers = {EngineerIdentity{11, 7, QStringLiteral("North Room"), QStringLiteral("Ada"),
                                             QStringLiteral("Mix engineer"), std::nullopt}};
        stored.lastAuthenticatedAt = clock.now();
        stored.addedAt = clock.now();
        return stored;
    }

    std::optional<StoredAccount> stored(const QString &id) const
    {
        for (const StoredAccount &candidate : store->loadState().accounts) {
            if (candidate.id == id) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    // Makes every later state write fail: the state file no longer decodes.
    void breakStateFile() const
    {
        QDir().mkpath(container.containerPath());
        QFile file(store->stateURL().toLocalFile());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("not json");
    }

    int grants(const QString &type) const
    {
        int count = 0;
        for (const auto &request : auth.requests("POST", QStringLiteral("/auth/v1/token"))) {
            count += request.query == QStringLiteral("grant_type=") + type ? 1 : 0;
        }
        return count;
    }
};

} // namespace velbrook::test
