#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace velbrook {

// Fetches the pictures of people (accounts, Engineers, artists) once per address and
// keeps them for every avatar that shows the same address. The addresses come from the
// service, so each fetch is held to the transport rule (https, or http on loopback: never
// file:, data: or qrc:), follows no redirect, stops past 5 MB and refuses an image whose
// pixels would take too much memory to decode. A failed picture is not kept: the next
// avatar that asks for it tries again.
class AvatarPictureLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvatarPictureLoader)

public:
    static constexpr qint64 maximumBytes = 5 * 1024 * 1024;
    static constexpr qint64 maximumPixels = 4096 * 4096;
    // Pictures are kept at most this large: avatars are small.
    static constexpr int keptSide = 256;

    explicit AvatarPictureLoader(QNetworkAccessManager &network, QObject *parent = nullptr);

    // The picture once it has loaded.
    std::optional<QImage> picture(const QUrl &url) const;

    // Starts fetching unless the picture is loaded or on its way. False, with nothing
    // requested, when the address may not be fetched.
    bool request(const QUrl &url);

signals:
    // A fetch ended, with or without a picture.
    void finished(const QUrl &url);

private:
    static QCoro::Task<> fetch(QPointer<AvatarPictureLoader> self, QNetworkAccessManager *network, QUrl url);
    static std::optional<QImage> decode(const QByteArray &bytes);

    QNetworkAccessManager &m_network;
    QHash<QUrl, QImage> m_pictures;
    QSet<QUrl> m_loading;
};

} // namespace velbrook
