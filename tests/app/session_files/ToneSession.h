#pragma once

#include "support/ClientRig.h"
#include "support/MakeTone.h"
#include "support/RunSync.h"

#include <QMediaPlayer>

namespace velbrook::test {

// Booking 501 with two tones delivered, and signed links to them from the service double
// (600 s to live on the rig's clock). `more` delivers one file more: its bytes, named
// "take." and `format`.
struct ToneSession {
    ClientRig rig;
    QString userId;
    QString threeSeconds = doubles::FakeVelbrookService::deliveredFileId(QStringLiteral("501/a/tone.wav"));
    QString oneSecond = doubles::FakeVelbrookService::deliveredFileId(QStringLiteral("501/a/short.wav"));
    QString take;

    explicit ToneSession(const QString &format = {}, const QByteArray &more = {})
    {
        userId = rig.world.seedEngineer(QStringLiteral("eng@example.com"), QStringLiteral("secret"));
        doubles::FakeVelbrookService::Booking booking = rig.world.booking(501, 11, QStringLiteral("Mara"));
        booking.files = {{threeSeconds,
                          QStringLiteral("tone.wav"),
                          QStringLiteral("wav"),
                          makeTone(440, 3),
                          {},
                          {},
                          QStringLiteral("501/a/tone.wav")},
                         {oneSecond,
                          QStringLiteral("short.wav"),
                          QStringLiteral("wav"),
                          makeTone(660, 1),
                          {},
                          {},
                          QStringLiteral("501/a/short.wav")}};
        if (!format.isEmpty()) {
            const QString path = QStringLiteral("501/a/take.") + format;
            take = doubles::FakeVelbrookService::deliveredFileId(path);
            booking.files.append({take, QStringLiteral("take.") + format, format, more, {}, {}, path});
        }
        rig.service.addBooking(booking);
        rig.store->upsertAccount(rig.account(userId), true);
        rig.memoryVault.put(rig.issue(userId), userId);
    }

    QUrl link(const QString &fileID) { return runSync(rig.client->previewLink(userId, 501, fileID)).url(); }

    // A link the service has stopped honouring: its media answers 403.
    QUrl expiredLink(const QString &fileID)
    {
        const QUrl url = link(fileID);
        rig.clock.advance(601);
        return url;
    }
};

// A loaded item may report itself buffered before anyone looks, and stay so while it
// waits: either means it is ready to play.
inline bool readyToPlay(const QMediaPlayer &player)
{
    return player.mediaStatus() == QMediaPlayer::LoadedMedia ||
           player.mediaStatus() == QMediaPlayer::BufferedMedia;
}

} // namespace velbrook::test
