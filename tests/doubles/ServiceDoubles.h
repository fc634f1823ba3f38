#pragma once

#include "doubles/FakeAuthService.h"
#include "doubles/FakeStorageServer.h"
#include "doubles/FakeVelbrookService.h"
#include "foundation/base/Clock.h"

namespace velbrook::doubles {

// The Engineer profile a seed gives its user; the defaults are the Engineer most tests use.
struct EngineerProfile {
    qint64 engineerId = 11;
    QString name = QStringLiteral("Ada");
    QString role = QStringLiteral("Mix engineer");
    bool ownsStudio = false;
};

struct MfaAccount {
    QString userId;
    QString factorId;
};

// The service, its Auth API and its storage as one world: wired to each other, on one
// clock, with the people every test and the demo start from seeded by name.
//
//   ServiceDoubles world(clock);
//   world.start();                                         // all three on 127.0.0.1
//   const QString ada = world.seedEngineer("eng@example.com", "secret");  // Engineer 11 "Ada"
//   world.seedBooking(501, 11, "Mara");                    // 2026-03-14 at 12:00
//   const auto max = world.seedMfaEngineer("mfa@example.com", "secret", {12, "Max", "Assistant"});
//   world.auth.totpCode(max.factorId);
//   world.seedStudioOwner("owner@example.com", "secret");  // sees the roster of 11 and 12
//
// Everyone seeded works in one Studio: 7 "North Room" unless useStudio() named another
// before the first seed. Seeds may come in any order, before or after start().
class ServiceDoubles {
public:
    explicit ServiceDoubles(const Clock &clock = Clock::system());

    // Listens on 127.0.0.1 (the service on `servicePort`, the storage on `storagePort`, 0 = any
    // free port). The Auth API's sign-in page then sends browsers back to the service's
    // callback page only.
    bool start(quint16 servicePort = 0, quint16 storagePort = 0);

    void useStudio(qint64 id, const QString &name);

    // A confirmed user with an Engineer profile at the Studio. Returns the user id.
    QString seedEngineer(const QString &email, const QString &password, const EngineerProfile &profile = {});
    // An Engineer whose sign-in asks for a code from a verified TOTP factor (the fixed
    // demo key, so the development server's codes stay the same from run to run).
    MfaAccount seedMfaEngineer(const QString &email, const QString &password,
                               const EngineerProfile &profile = {});
    // A confirmed user who owns the Studio, with no Engineer profile of their own.
    QString seedStudioOwner(const QString &email, const QString &password);

    // A live session of this Engineer at the Studio on 2026-03-14 at 12:00, not yet added:
    // for a session that needs more, change it and hand it to service.addBooking().
    FakeVelbrookService::Booking booking(qint64 id, qint64 engineerId, const QString &artist) const;
    void seedBooking(qint64 id, qint64 engineerId, const QString &artist);

    FakeAuthService auth;
    FakeStorageServer storage;
    FakeVelbrookService service{auth, storage};

private:
    void addStudioOnce();

    FakeVelbrookService::Studio m_studio{7, QStringLiteral("North Room"), QString()};
    bool m_studioAdded = false;
};

} // namespace velbrook::doubles
