/*
 * Caches decoded pictures by address and marks which addresses are in flight. request starts at
 * most one coroutine fetch per address. When the fetch ends, it clears the mark, stores a decoded
 * picture, and emits finished in every case, so listeners read the result back through picture.
 */
#include "ui_kit/AvatarPictureLoader.h"

#include "foundation/base/HttpExchange.h"
#include "foundation/base/SecureTransport.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>

namespace velbrook {

AvatarPictureLoader::AvatarPictureLoader(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent), m_network(network)
{}

std::optional<QImage> AvatarPictureLoader::picture(const QUrl &url) const
{
    const auto found = m_pictures.constFind(url);
    return found == m_pictures.cend() ? std::nullopt : std::optional<QImage>(*found);
}

bool AvatarPictureLoader::request(const QUrl &url)
{
    if (!SecureTransport::allowsUrl(url)) {
        return false;
    }
    if (!m_pictures.contains(url) && !m_loading.contains(url)) {
        m_loading.insert(url);
        // The task is not awaited, so the coroutine runs on its own; it reaches the loader only
        // through a QPointer and takes the address by value.
        fetch(this, &m_network, url);
    }
    return true;
}

QCoro::Task<> AvatarPictureLoader::fetch(QPointer<AvatarPictureLoader> self, QNetworkAccessManager *network,
                                         QUrl url)
{
    std::optional<QImage> picture;
    try {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "image/*");
        HttpExchange exchange(request);
        exchange.timeout = std::chrono::seconds(20);
        exchange.maximumBodyBytes = maximumBytes;
        QCoro::Task<HttpResponse> sending = exchange.send(*network);
        const HttpResponse response = co_await std::move(sending);
        // A redirect comes back as its 3xx and is not followed.
        if (response.status == 200) {
            picture = decode(response.body);
        }
    } catch (...) {
        // A picture that does not load leaves the initials in place; nothing to report.
    }
    // The loader may have been destroyed while the exchange was awaited; the null QPointer then
    // stops any touch of its members.
    if (!self) {
        co_return;
    }
    self->m_loading.remove(url);
    if (picture) {
        self->m_pictures.insert(url, *picture);
    }
    emit self->finished(url);
}

std::optional<QImage> AvatarPictureLoader::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The header tells the size before any pixel is decoded: a small file can announce
    // an image of gigabytes.
    const QSize size = reader.size();
    // The product is taken in 64 bits. 5000 × 4000 (20 million pixels) is refused, while 4000 ×
    // 4000 (16 million) passes the 4096 × 4096 limit.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maximumPixels) {
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    // Only a picture whose shorter side exceeds 256 is shrunk, to a shorter side of 256: 1024 ×
    // 512 becomes 512 × 256.
    if (std::min(image.width(), image.height()) > keptSide) {
        image = image.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace velbrook
