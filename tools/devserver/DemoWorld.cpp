#include "DemoWorld.h"

#include <QDate>
#include <QtEndian>

#include <cmath>

namespace velbrook::devserver {

using doubles::FakeVelbrookService;

QByteArray makeTone(double frequency, double seconds, int sampleRate)
{
    const qint32 samples = qint32(seconds * sampleRate);
    const qint32 dataSize = samples * 2;
    QByteArray wav;
    const auto put32 = [&](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    const auto put16 = [&](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    wav.append("RIFF");
    put32(36 + dataSize);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(sampleRate);
    put32(sampleRate * 2); // bytes per second
    put16(2);              // block align
    put16(16);             // bits per sample
    wav.append("data");
    put32(dataSize);
    for (qint32 i = 0; i < samples; ++i) {
        const double fade = std::min(1.0, std::min(i, samples - i) / (0.02 * sampleRate));
        put16(quint16(qint16(9000 * fade * std::sin(2 * M_PI * frequency * i / sampleRate))));
    }
    return wav;
}

DemoWorld::DemoWorld()
{
    fill();
}

bool DemoWorld::start(quint16 servicePort)
{
    if (!m_auth.start() || !m_storage.start() || !m_service.start(servicePort)) {
        return false;
    }
    m_auth.setAllowedRedirectPrefix(m_service.url(QStringLiteral("/api/auth/native-callback")).toString());
    return true;
}

void DemoWorld::fill()
{
    const QString engineer = m_auth.addUser(QStringLiteral("engineer@velbrook.test"), password);
    m_auth.allowProvider(engineer, QStringLiteral("google"));
    m_auth.allowProvider(engineer, QStringLiteral("apple"));
    const QString guarded = m_auth.addUser(QStringLiteral("mfa@velbrook.test"), password);
    m_totpFactor = m_auth.addTotpFactor(guarded);
    const QString owner = m_auth.addUser(QStringLiteral("owner@velbrook.test"), password);
    m_auth.allowProvider(owner, QStringLiteral("google"));
    m_auth.addUser(QStringLiteral("unconfirmed@velbrook.test"), password, false);

    m_service.setProfile(engineer, QStringLiteral("Ada Lind"));
    m_service.setProfile(guarded, QStringLiteral("Max Okafor"));
    m_service.setProfile(owner, QStringLiteral("Rita Hale"));
    m_service.addStudio({1, QStringLiteral("Harbour Sound"), owner});
    m_service.addEngineer({101, 1, QStringLiteral("Ada Lind"), QStringLiteral("Mix engineer"), {}, engineer});
    m_service.addEngineer(
        {102, 1, QStringLiteral("Max Okafor"), QStringLiteral("Recording engineer"), {}, guarded});
    m_service.addEngineer({103, 1, QStringLiteral("Sam Reyes"), QStringLiteral("Assistant"), {}, QString()});

    const QDate today = QDate::currentDate();
    const auto booking = [&](qint64 id, qint64 engineerId, const QString &artist, const QString &status,
                             QDate day, const QString &time) {
        FakeVelbrookService::Booking result;
        result.id = id;
        result.engineerIds = {engineerId};
        result.studioId = 1;
        result.artistName = artist;
        result.roomName = QStringLiteral("Room A");
        result.sessionDate = day.toString(Qt::ISODate);
        result.startTime = time;
        result.startAt = QDateTime(day, QTime::fromString(time, QStringLiteral("HH:mm")), Qt::UTC);
        result.status = status;
        return result;
    };
    const auto delivered = [](qint64 bookingId, const QString &name, double frequency) {
        FakeVelbrookService::DeliveredFile file;
        file.path = QStringLiteral("%1/demo/%2").arg(bookingId).arg(name);
        file.id = FakeVelbrookService::deliveredFileId(file.path);
        file.name = name;
        file.format = QStringLiteral("wav");
        file.bytes = makeTone(frequency, 2.0);
        file.uploadedAt = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
        return file;
    };
    const auto prepFile = [](qint64 id, const QString &name, const QString &category, double frequency) {
        FakeVelbrookService::PrepItem item;
        item.id = id;
        item.name = name;
        item.category = category;
        item.format = QStringLiteral("wav");
        item.bytes = makeTone(frequency, 1.5);
        item.canPreview = true;
        return item;
    };
    FakeVelbrookService::PrepItem link;
    link.id = 9;
    link.kind = QStringLiteral("link");
    link.name = QStringLiteral("Reference playlist");
    link.source = QStringLiteral("YouTube");
    link.url = QStringLiteral("https://www.youtube.com/watch?v=velbrook-demo");

    auto live = booking(9001, 101, QStringLiteral("Juno Vale"), QStringLiteral("live"), today,
                        QStringLiteral("10:00"));
    live.prep = {prepFile(7, QStringLiteral("Beat v3.wav"), QStringLiteral("beat"), 220),
                 prepFile(8, QStringLiteral("Reference – Night Drive.wav"), QStringLiteral("reference"), 330),
                 link};
    live.files = {delivered(9001, QStringLiteral("Vocal comp.wav"), 440)};
    m_service.addBooking(live);
    auto upcoming = booking(9002, 101, QStringLiteral("The Lanterns"), QStringLiteral("upcoming"),
                            today.addDays(1), QStringLiteral("14:30"));
    upcoming.heldForPayment = true;
    upcoming.artistAccess = QStringLiteral("waiting_for_payment");
    m_service.addBooking(upcoming);
    auto completed = booking(9003, 101, QStringLiteral("Mara Quinn"), QStringLiteral("completed"),
                             today.addDays(-7), QStringLiteral("09:00"));
    completed.files = {delivered(9003, QStringLiteral("Final master.wav"), 523.25),
                       delivered(9003, QStringLiteral("Instrumental.wav"), 392)};
    m_service.addBooking(completed);
    auto guardedLive = booking(9004, 102, QStringLiteral("Otto Brandt"), QStringLiteral("live"), today,
                               QStringLiteral("12:00"));
    guardedLive.prep = {prepFile(10, QStringLiteral("Demo idea.wav"), QStringLiteral("beat"), 262)};
    m_service.addBooking(guardedLive);
}

void DemoWorld::describe(QTextStream &out) const
{
    out << "Velbrook development server\n"
        << "  service  " << m_service.baseUrl().toString() << "\n"
        << "  auth     " << m_auth.authBaseUrl().toString() << "\n"
        << "  storage  " << m_storage.baseUrl().toString() << "\n"
        << "Demo accounts (password \"" << password << "\"):\n"
        << "  engineer@velbrook.test     Engineer at Harbour Sound, no second factor (also Google/Apple)\n"
        << "  mfa@velbrook.test          Engineer at Harbour Sound with a one-time code\n"
        << "  owner@velbrook.test        owner of Harbour Sound, roster of three (also Google)\n"
        << "  unconfirmed@velbrook.test  e-mail not confirmed: sign-in is refused\n"
        << "One-time codes for mfa@velbrook.test: TOTP (RFC 6238, SHA-1, 30 s, 6 digits) with the key "
        << m_auth.totpSecretBase32(m_totpFactor) << "; each new code is printed below as it starts.\n";
}

} // namespace velbrook::devserver
