/*
 * Draws a person as a round avatar. setPerson takes an already loaded picture from the shared
 * loader or asks the loader to fetch it, and pictureFinished picks up a later result while that
 * address is still current. Painting shows the picture cut to an antialiased disc, or a
 * placeholder disc with initials while no picture is held, with a thin stroke circle over either.
 */
#include "ui_kit/AccountAvatar.h"

#include "ui_kit/AvatarPictureLoader.h"
#include "ui_kit/KitAccessibility.h"
#include "ui_kit/Palette.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace velbrook {

AccountAvatar::AccountAvatar(AvatarPictureLoader *pictures, int side, QWidget *parent)
    : QWidget(parent), m_pictures(pictures), m_side(side)
{
    KitAccessibility::install();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_pictures) {
        connect(m_pictures, &AvatarPictureLoader::finished, this, &AccountAvatar::pictureFinished);
    }
}

QString AccountAvatar::initials(const QString &name)
{
    QString result;
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // Only the first two words count: "ada mary king" gives "AM", and an empty or all-space name
    // gives an empty string.
    for (const QString &word : words.mid(0, 2)) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = graphemes.toNextBoundary();
        result += word.left(end > 0 ? end : word.size());
    }
    return result.toUpper();
}

QString AccountAvatar::placeholderText(const QString &name)
{
    const QString letters = initials(name);
    return letters.isEmpty() ? QStringLiteral("VB") : letters;
}

qreal AccountAvatar::initialsPixelSize(qreal side)
{
    // About a third of the side, never below 10 pixels: side 24 gives 7.44, which is raised to 10.
    return std::max(0.31 * side, 10.0);
}

QFont AccountAvatar::initialsFont() const
{
    QFont result = font();
    result.setWeight(QFont::DemiBold);
    // A point size, because pixel sizes are whole numbers and 0.31 × 80 is 24.8.
    result.setPointSizeF(initialsPixelSize(m_side) * 72.0 / logicalDpiY());
    return result;
}

void AccountAvatar::setPerson(const QString &name, const std::optional<QUrl> &picture)
{
    if (name != m_name) {
        m_name = name;
        update();
    }
    if (picture == m_url) {
        return;
    }
    m_url = picture;
    m_picture = QImage();
    if (m_url && m_pictures) {
        // A cached picture shows at once; otherwise a fetch is requested. An address the loader
        // refuses leaves the initials in place.
        if (const auto loaded = m_pictures->picture(*m_url)) {
            m_picture = *loaded;
        } else {
            m_pictures->request(*m_url);
        }
    }
    update();
}

void AccountAvatar::pictureFinished(const QUrl &url)
{
    // This ignores finished fetches for other addresses, or for an address replaced since it was
    // requested; a failed fetch finds no picture and leaves the initials.
    if (m_url != url) {
        return;
    }
    if (const auto loaded = m_pictures->picture(url)) {
        m_picture = *loaded;
        update();
    }
}

QSize AccountAvatar::sizeHint() const
{
    return {m_side, m_side};
}

QImage AccountAvatar::roundPicture(int pixels) const
{
    // Drawn into a disc with antialiased edges, which a clip path would not give.
    QImage disc(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(0, 0, pixels, pixels));
    // SourceIn keeps the picture only where the white disc was drawn, carrying the disc's
    // antialiased alpha at its edge.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    const QImage filled =
        m_picture.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Expanding the scale fills the square and overflows on one axis; this offset centres it, so a
    // wide picture loses equal parts of both sides.
    painter.drawImage(QPointF((pixels - filled.width()) / 2.0, (pixels - filled.height()) / 2.0), filled);
    return disc;
}

void AccountAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, m_side, m_side);
    if (showsPicture()) {
        const qreal ratio = devicePixelRatioF();
        // The disc is rendered in device pixels and tagged with the ratio so it stays sharp: side
        // 40 at ratio 1.5 gives a 60-pixel image drawn over 40 logical pixels.
        QImage disc = roundPicture(static_cast<int>(std::ceil(m_side * ratio)));
        disc.setDevicePixelRatio(ratio);
        painter.drawImage(square.topLeft(), disc);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::color(PaletteColor::placeholder, palette()));
        painter.drawEllipse(square);
        painter.setFont(initialsFont());
        painter.setPen(Palette::color(PaletteColor::secondaryText, palette()));
        painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, placeholderText(m_name));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::color(PaletteColor::stroke, palette()), 1));
    painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace velbrook
