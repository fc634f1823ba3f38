#pragma once

#include "doubles/DoubleHttpServer.h"
#include "doubles/FakeAuthService.h"
#include "doubles/FakeStorageServer.h"
#include "foundation/base/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

namespace velbrook::doubles {

// Stand-in for the Velbrook service's HTTP API. Bearer tokens are resolved through the
// Auth double, so an expired or signed-out token really gets 401; prepared uploads are
// signed with the storage double, and a confirmation needs the object complete there.
//
//   FakeAuthService auth; FakeStorageServer storage;
//   FakeVelbrookService service(auth, storage);
//   auth.start(); storage.start(); service.start();       // http://127.0.0.1:<port>
//   service.addStudio({7, "North Room", ownerId});
//   service.addEngineer({11, 7, "Ada", "Mix engineer", {}, userId});
//   FakeVelbrookService::Booking booking; booking.id = 501; booking.engineerIds = {11}; ...
//   service.addBooking(booking);
//   service.script("GET", "/api/mac/sessions", ScriptedAnswer::reply(503));
//   service.requests("GET", "/api/mac/sessions");          // the log
//
// Every "/api/" request except the browser's callback page needs "Accept:
// application/json"; one with a body needs "Content-Type: application/json" and a JSON
// object with exactly the expected keys; one without a body carries neither. Routes with
// a token need "Authorization: Bearer <token>" (401 otherwise, 403 while a user with a
// verified second factor has not passed it); the others must carry no "Authorization".
// Failures answer {"error": text}. Preview and prep links point at "/media/<token>",
// which serves the audio with Range support and without any token.
class FakeVelbrookService : public DoubleHttpServer {
    Q_OBJECT

public:
    struct Studio {
        qint64 id = 0;
        QString name;
        QString ownerUserId;
    };
    struct Engineer {
        qint64 id = 0;
        qint64 studioId = 0;
        QString name;
        QString role;
        std::optional<QString> photoUrl;
        QString userId;
    };
    struct DeliveredFile {
        QString id; // 64 lower-case hexadecimal characters
        QString name;
        QString format;
        QByteArray bytes;
        std::optional<QString> uploadedAt;
        std::optional<bool> canPreview;
        QString path;
    };
    struct PrepItem {
        qint64 id = 0;
        QString kind = QStringLiteral("file");     // "file" or "link"
        QString category = QStringLiteral("beat"); // counts as "beat" or "reference" (files only)
        QString name;
        std::optional<QString> format;
        QByteArray bytes;
        std::optional<bool> canPreview;
        std::optional<QString> source;
        std::optional<QString> url;
    };
    struct Booking {
        qint64 id = 0;
        QList<qint64> engineerIds;
        qint64 studioId = 0;
        QString artistName;
        std::optional<QString> artistAvatarUrl;
        std::optional<QString> roomName;
        QString service = QStringLiteral("Mixing");
        QString sessionDate;
        QString startTime;
        std::optional<QDateTime> startAt;
        double durationHours = 2;
        QString status = QStringLiteral("live");
        bool heldForPayment = false;
        QString artistAccess = QStringLiteral("available");
        QList<DeliveredFile> files;
        QList<PrepItem> prep;
    };
    struct Prepared {
        qint64 bookingId = 0;
        QString userId;
        QString path;
        QString fileName;
        qint64 fileSize = 0;
        bool confirmed = false;
    };

    static inline const QString bucket = QStringLiteral("session-files");

    FakeVelbrookService(FakeAuthService &auth, FakeStorageServer &storage, QObject *parent = nullptr);

    void setClock(const Clock &clock) { m_clock = &clock; }
    void setConfigurationVersion(int version) { m_version = version; }
    // None leaves "oauthProviders" out of the configuration.
    void setOAuthProviders(const std::optional<QStringList> &providers) { m_providers = providers; }
    void setFileLimits(const QStringList &extensions, qint64 maxWavBytes, qint64 maxOtherBytes);
    void setProfile(const QString &userId, const QString &displayName,
                    const std::optional<QString> &avatarUrl = {});

    void addStudio(const Studio &studio) { m_studios.append(studio); }
    void setStudioOwner(qint64 studioId, const QString &ownerUserId);
    void addEngineer(const Engineer &engineer) { m_engineers.append(engineer); }
    void addBooking(const Booking &booking) { m_bookings.append(booking); }
    std::optional<Booking> booking(qint64 id) const;
    QList<Prepared> preparedUploads() const { return m_prepared.values(); }

    // The id the service gives a delivered file stored at this path.
    static QString deliveredFileId(const QString &path);

protected:
    DoubleResponse respond(const RecordedRequest &request) override;

private:
    struct OAuthIntent {
        QString provider;
        QString role;
        bool completed = false;
    };
    struct MediaLink {
        QByteArray bytes;
        QByteArray contentType;
        QDateTime expiresAt;
    };

    DoubleResponse api(const RecordedRequest &request);
    DoubleResponse configuration() const;
    DoubleResponse intent(const RecordedRequest &request);
    DoubleResponse nativeCallback(const RecordedRequest &request) const;
    DoubleResponse oauthSession(const RecordedRequest &request);
    DoubleResponse account(const QString &userId) const;
    DoubleResponse sessions(const RecordedRequest &request, const QString &userId) const;
    DoubleResponse roster(const RecordedRequest &request, const QString &userId) const;
    DoubleResponse sessionFiles(const RecordedRequest &request, Booking &booking) const;
    DoubleResponse deleteFile(const RecordedRequest &request, const QString &userId);
    DoubleResponse previewLink(const RecordedRequest &request, const Booking &booking);
    DoubleResponse prepLink(const RecordedRequest &request, const Booking &booking);
    DoubleResponse prepareUpload(const RecordedRequest &request, const QString &userId);
    DoubleResponse confirmUpload(const RecordedRequest &request, const QString &userId);
    DoubleResponse media(const RecordedRequest &request) const;

    QList<qint64> engineerIdsOf(const QString &userId) const;
    Booking *accessibleBooking(qint64 id, const QString &userId, DoubleResponse &refusal);
    QJsonObject sessionJson(const Booking &booking, bool includePrep) const;
    QJsonObject engineerJson(const Engineer &engineer) const;
    DoubleResponse link(qint64 bookingId, const QString &fileId, const QByteArray &bytes,
                        const QString &format);
    QString studioName(qint64 studioId) const;

    FakeAuthService &m_auth;
    FakeStorageServer &m_storage;
    const Clock *m_clock = &Clock::system();
    int m_version = 1;
    std::optional<QStringList> m_providers = QStringList{QStringLiteral("google"), QStringLiteral("apple")};
    QStringList m_extensions{QStringLiteral("wav"),  QStringLiteral("aiff"), QStringLiteral("mp3"),
                             QStringLiteral("flac"), QStringLiteral("m4a"),  QStringLiteral("zip")};
    qint64 m_maxWavBytes = 2LL * 1024 * 1024 * 1024;
    qint64 m_maxOtherBytes = 500LL * 1024 * 1024;
    QHash<QString, QPair<QString, std::optional<QString>>> m_profiles;
    QList<Studio> m_studios;
    QList<Engineer> m_engineers;
    QList<Booking> m_bookings;
    QHash<QString, OAuthIntent> m_intents;
    QHash<QString, Prepared> m_prepared; // by storage path
    QHash<QString, MediaLink> m_media;
};

} // namespace velbrook::doubles
