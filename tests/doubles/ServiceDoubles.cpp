/*
 * Builds a test world of the fake Auth API, fake storage and fake service on one clock, and seeds
 * its users, Engineers, the Studio and bookings. Each seed first adds the user to auth, then the
 * Engineer or owner record to service. Every seed goes through addStudioOnce(), so the Studio held
 * in m_studio reaches the service exactly once, at the first seed.
 */
#include "doubles/ServiceDoubles.h"

namespace velbrook::doubles {

ServiceDoubles::ServiceDoubles(const Clock &clock)
{
    auth.setClock(clock);
    storage.setClock(clock);
    service.setClock(clock);
}

// The || chain short-circuits: storage starts only if auth did, and service only if storage did.
bool ServiceDoubles::start(quint16 servicePort, quint16 storagePort)
{
    if (!auth.start() || !storage.start(storagePort) || !service.start(servicePort)) {
        return false;
    }
    // The redirect prefix is built from the service's URL, so it can only be set after
    // service.start() has fixed the port; with port 0, that port is not known before then.
    auth.setAllowedRedirectPrefix(service.url(QStringLiteral("/api/auth/native-callback")).toString());
    return true;
}

void ServiceDoubles::useStudio(qint64 id, const QString &name)
{
    // The Studio is sent to the service at the first seed, so renaming it later would leave the
    // service with the old Studio; debug builds assert against this.
    Q_ASSERT(!m_studioAdded);
    m_studio.id = id;
    m_studio.name = name;
}

QString ServiceDoubles::seedEngineer(const QString &email, const QString &password,
                                     const EngineerProfile &profile)
{
    const QString userId = auth.addUser(email, password);
    addStudioOnce();
    // The Engineer record ties profile.engineerId to the auth user id just created, so a token for
    // that user resolves to this Engineer.
    service.addEngineer({profile.engineerId, m_studio.id, profile.name, profile.role, std::nullopt, userId});
    if (profile.ownsStudio) {
        service.setStudioOwner(m_studio.id, userId);
    }
    return userId;
}

MfaAccount ServiceDoubles::seedMfaEngineer(const QString &email, const QString &password,
                                           const EngineerProfile &profile)
{
    const QString userId = seedEngineer(email, password, profile);
    // The factor id lets a test ask auth.totpCode() for the current code.
    return {userId, auth.addTotpFactor(userId)};
}

QString ServiceDoubles::seedStudioOwner(const QString &email, const QString &password)
{
    const QString userId = auth.addUser(email, password);
    addStudioOnce();
    service.setStudioOwner(m_studio.id, userId);
    return userId;
}

FakeVelbrookService::Booking ServiceDoubles::booking(qint64 id, qint64 engineerId,
                                                     const QString &artist) const
{
    FakeVelbrookService::Booking booking;
    booking.id = id;
    booking.engineerIds = {engineerId};
    booking.studioId = m_studio.id;
    booking.artistName = artist;
    booking.sessionDate = QStringLiteral("2026-03-14");
    booking.startTime = QStringLiteral("12:00");
    return booking;
}

void ServiceDoubles::seedBooking(qint64 id, qint64 engineerId, const QString &artist)
{
    service.addBooking(booking(id, engineerId, artist));
}

// The flag makes repeated seeds add the Studio only once.
void ServiceDoubles::addStudioOnce()
{
    if (!m_studioAdded) {
        service.addStudio(m_studio);
        m_studioAdded = true;
    }
}

} // namespace velbrook::doubles
