/*
 * Builds the demo data into the service doubles at construction and prints a guide to it. fill
 * sets up one Studio, four kinds of account (a plain engineer, an engineer guarded by a
 * one-time-code factor, a Studio owner and an unconfirmed user) plus a roster entry with no
 * account, their profiles, and four bookings whose prep items and delivered files carry generated
 * tones. fill keeps the guarded account's factor id in m_totpFactor. describe reads that id to
 * print the code key, and currentCode reads it to give the current code. describe also prints the
 * base URLs of the three doubles.
 */
#include "DemoWorld.h"

#include "foundation/base/FileTypes.h"
#include "share_extension/ShareIntake.h"
#include "support/MakeTone.h"

#include <QDate>

namespace velbrook::devserver {

using doubles::FakeAuthService;
using doubles::FakeVelbrookService;

// fill runs here, so the data is in place before start can be called on the object.
DemoWorld::DemoWorld()
{
    fill();
}

void DemoWorld::fill()
{
    m_world.useStudio(1, QStringLiteral("Harbour Sound"));
    FakeAuthService &auth = m_world.auth;
    // The demo keeps its container from run to run: its accounts and Studio must be the
    // same people at every start for what it saved to unlock and be removable.
    auth.deriveIdsFromEmails();
    FakeVelbrookService &service = m_world.service;
    // What the share tool stages, the demo's service takes: every type of the one file-type
    // table, within the share tool's own size limits.
    QStringList extensions;
    // Every entry of the file-type table becomes an allowed extension, so the service accepts
    // whatever type the share tool stages.
    for (const FileTypes::Entry &entry : FileTypes::table()) {
        extensions.append(entry.extension);
    }
    // Both lookups are dereferenced without a check, so the share tool must define a size limit
    // for wav and for mp3. The two byte counts become the service's two file limits.
    service.setFileLimits(extensions, ShareIntake::sizeLimit(QStringLiteral("wav"))->bytes,
                          ShareIntake::sizeLimit(QStringLiteral("mp3"))->bytes);
    // The returned id names this account for allowProvider and setProfile below. 101 is the
    // engineer id that bookings 9001 to 9003 refer to.
    const QString engineer = m_world.seedEngineer(QStringLiteral("engineer@velbrook.test"), password,
                                                  {101, QStringLiteral("Ada Lind")});
    auth.allowProvider(engineer, QStringLiteral("google"));
    auth.allowProvider(engineer, QStringLiteral("apple"));
    // The result carries both the user id, used for the profile, and the factor id of the
    // one-time-code factor.
    const auto guarded =
        m_world.seedMfaEngineer(QStringLiteral("mfa@velbrook.test"), password,
                                {102, QStringLiteral("Max Okafor"), QStringLiteral("Recording engineer")});
    m_totpFactor = guarded.factorId;
    const QString owner = m_world.seedStudioOwner(QStringLiteral("owner@velbrook.test"), password);
    auth.allowProvider(owner, QStringLiteral("google"));
    // The false flag leaves the e-mail unconfirmed, which describe reports as an account whose
    // sign-in is refused.
    auth.addUser(QStringLiteral("unconfirmed@velbrook.test"), password, false);
    // A roster entry with no sign-in account; with 101 and 102 it makes the roster of three that
    // describe mentions.
    service.addEngineer({103, 1, QStringLiteral("Sam Reyes"), QStringLiteral("Assistant"), {}, QString()});

    service.setProfile(engineer, QStringLiteral("Ada Lind"));
    service.setProfile(guarded.userId, QStringLiteral("Max Okafor"));
    service.setProfile(owner, QStringLiteral("Rita Hale"));

    // Bookings are dated relative to the current local date, so each start of the demo has a
    // session live today, one tomorrow and one a week back.
    const QDate today = QDate::currentDate();
    // startAt joins the day with the HH:mm time read as UTC. For example, "10:00" on today's date
    // becomes 10:00 UTC today, and sessionDate holds the same day in ISO form.
    const auto booking = [&](qint64 id, qint64 engineerId, const QString &artist, const QString &status,
                             QDate day, const QString &time) {
        FakeVelbrookService::Booking result = m_world.booking(id, engineerId, artist);
        result.roomName = QStringLiteral("Room A");
        result.sessionDate = day.toString(Qt::ISODate);
        result.startTime = time;
        result.startAt = QDateTime(day, QTime::fromString(time, QStringLiteral("HH:mm")), Qt::UTC);
        result.status = status;
        return result;
    };
    // The path is "<booking>/demo/<name>", for example "9001/demo/Vocal comp.wav", and the id is
    // derived from that path. The content is a two-second tone at the given frequency, marked as
    // uploaded one day before now.
    const auto delivered = [](qint64 bookingId, const QString &name, double frequency) {
        FakeVelbrookService::DeliveredFile file;
        file.path = QStringLiteral("%1/demo/%2").arg(bookingId).arg(name);
        file.id = FakeVelbrookService::deliveredFileId(file.path);
        file.name = name;
        file.format = QStringLiteral("wav");
        file.bytes = test::makeTone(frequency, 2.0);
        file.uploadedAt = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
        return file;
    };
    // Prep audio is a 1.5-second tone and is marked previewable.
    const auto prepFile = [](qint64 id, const QString &name, const QString &category, double frequency) {
        FakeVelbrookService::PrepItem item;
        item.id = id;
        item.name = name;
        item.category = category;
        item.format = QStringLiteral("wav");
        item.bytes = test::makeTone(frequency, 1.5);
        item.canPreview = true;
        return item;
    };
    // A prep item of kind link, with a source and a URL but no bytes, shown beside the audio prep
    // of the live booking.
    FakeVelbrookService::PrepItem link;
    link.id = 9;
    link.kind = QStringLiteral("link");
    link.name = QStringLiteral("Reference playlist");
    link.source = QStringLiteral("YouTube");
    link.url = QStringLiteral("https://www.youtube.com/watch?v=velbrook-demo");

    // Live today for engineer 101, with two audio prep items, the link and one delivered file.
    auto live = booking(9001, 101, QStringLiteral("Juno Vale"), QStringLiteral("live"), today,
                        QStringLiteral("10:00"));
    live.prep = {prepFile(7, QStringLiteral("Beat v3.wav"), QStringLiteral("beat"), 220),
                 prepFile(8, QStringLiteral("Reference – Night Drive.wav"), QStringLiteral("reference"), 330),
                 link};
    live.files = {delivered(9001, QStringLiteral("Vocal comp.wav"), 440)};
    service.addBooking(live);
    // Held for payment, so the artist-access state is the waiting-for-payment one.
    auto upcoming = booking(9002, 101, QStringLiteral("The Lanterns"), QStringLiteral("upcoming"),
                            today.addDays(1), QStringLiteral("14:30"));
    upcoming.heldForPayment = true;
    upcoming.artistAccess = QStringLiteral("waiting_for_payment");
    service.addBooking(upcoming);
    // Completed a week ago, with two deliveries at different pitches so they sound distinct.
    auto completed = booking(9003, 101, QStringLiteral("Mara Quinn"), QStringLiteral("completed"),
                             today.addDays(-7), QStringLiteral("09:00"));
    completed.files = {delivered(9003, QStringLiteral("Final master.wav"), 523.25),
                       delivered(9003, QStringLiteral("Instrumental.wav"), 392)};
    service.addBooking(completed);
    // Gives engineer 102, the account with a second factor, its own live session today.
    auto guardedLive = booking(9004, 102, QStringLiteral("Otto Brandt"), QStringLiteral("live"), today,
                               QStringLiteral("12:00"));
    guardedLive.prep = {prepFile(10, QStringLiteral("Demo idea.wav"), QStringLiteral("beat"), 262)};
    service.addBooking(guardedLive);
}

// Prints the base URL of each double, the demo accounts with the shared password, and the base32
// key of the guarded account's factor.
void DemoWorld::describe(QTextStream &out) const
{
    out << "Velbrook development server\n"
        << "  service  " << m_world.service.baseUrl().toString() << "\n"
        << "  auth     " << m_world.auth.authBaseUrl().toString() << "\n"
        << "  storage  " << m_world.storage.baseUrl().toString() << "\n"
        << "Demo accounts (password \"" << password << "\"):\n"
        << "  engineer@velbrook.test     Engineer at Harbour Sound, no second factor (also Google/Apple)\n"
        << "  mfa@velbrook.test          Engineer at Harbour Sound with a one-time code\n"
        << "  owner@velbrook.test        owner of Harbour Sound, roster of three (also Google)\n"
        << "  unconfirmed@velbrook.test  e-mail not confirmed: sign-in is refused\n"
        << "One-time codes for mfa@velbrook.test: TOTP (RFC 6238, SHA-1, 30 s, 6 digits) with the key "
        << m_world.auth.totpSecretBase32(m_totpFactor) << "; each new code is printed below as it starts.\n";
}

} // namespace velbrook::devserver
