#pragma once

#include "doubles/DoubleHttpServer.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace velbrook::test {

// A loopback server of pictures: nothing but what a test scripts (everything else 404).
class PictureServer final : public doubles::DoubleHttpServer {
public:
    using DoubleHttpServer::DoubleHttpServer;

    // Serves `bytes` as a PNG at `path` for every request.
    void servePicture(const QString &path, const QByteArray &bytes)
    {
        script("GET", path, doubles::ScriptedAnswer::reply(200, bytes, {{"Content-Type", "image/png"}}),
               always);
    }

protected:
    doubles::DoubleResponse respond(const doubles::RecordedRequest &) override
    {
        return doubles::DoubleResponse::empty(404);
    }
};

// A PNG of `side` pixels: a diagonal blend from `from` to `to`, so a crop shows.
inline QByteArray pngBytes(int side, const QColor &from, const QColor &to)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray pngBytes(int side, const QColor &color)
{
    return pngBytes(side, color, color);
}

} // namespace velbrook::test
