#pragma once

#include <QHash>
#include <QImage>
#include <QString>

namespace velbrook {

// The brand logo as a bitmap of exactly the pixels it is drawn at: side p =
// ceil(scale × 1.28 × size), because the logo view draws the image 1.28 times its own
// side and crops it. Each p is drawn once and kept for the life of the process.
class LogoRenderer final {
    Q_DISABLE_COPY_MOVE(LogoRenderer)

public:
    // `asset` names one of SymbolIcon's drawings.
    explicit LogoRenderer(QString asset);

    // The renderer of "VelbrookLogo" that every logo view shares.
    static LogoRenderer &shared();

    static int pixelSide(qreal size, qreal scale);

    // An image of 1.28 × size device-independent pixels. Without the asset: a transparent
    // image of size × size, not kept, so a later call tries again.
    QImage renderedImage(qreal size, qreal scale);

private:
    QString m_asset;
    QHash<int, QImage> m_cache;
};

} // namespace velbrook
