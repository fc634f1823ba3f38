/*
 * Tests the logo rendering: the renderer's image is ceil(1.28 × size × scale) pixels square with a
 * device-independent width of 1.28 × size, equal pixel counts share one cached image, and a
 * missing asset gives a transparent image of size × scale that is not cached. The logo view crops
 * the artwork's margin so its dark tile fills the widget.
 */
#include "ui_kit/LogoRenderer.h"
#include "ui_kit/VelbrookLogo.h"

#include <QTest>

using namespace velbrook;

namespace {
// Converting to ARGB32 first lets qAlpha read any source format; an image with no pixels counts as
// transparent.
bool fullyTransparent(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}
} // namespace

class TestVelbrookLogo : public QObject {
    Q_OBJECT

private slots:
    // The "exact product" row checks that 25 × 1.28 = 32 stays 32 and is not rounded up to 33.
    void drawnAtThePixelsItIsShownAt_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("pixels");
        QTest::newRow("38 on a 2x display") << 38.0 << 2.0 << 98; // ceil(97.28)
        QTest::newRow("38 at 1x") << 38.0 << 1.0 << 49;           // ceil(48.64)
        QTest::newRow("20 at 1.5x") << 20.0 << 1.5 << 39;         // ceil(38.4)
        QTest::newRow("exact product") << 25.0 << 1.0 << 32;
    }

    void drawnAtThePixelsItIsShownAt()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, scale);
        QFETCH(int, pixels);
        LogoRenderer renderer(QStringLiteral("VelbrookLogo"));
        const QImage image = renderer.renderedImage(size, scale);
        QCOMPARE(image.size(), QSize(pixels, pixels));
        // Shown 1.28 × size across, whatever rounding p took.
        QCOMPARE(image.deviceIndependentSize().width(), 1.28 * size);
        // Checks that the artwork really drew something.
        QVERIFY(!fullyTransparent(image));
    }

    void secondCallIsServedFromTheCache()
    {
        LogoRenderer renderer(QStringLiteral("VelbrookLogo"));
        const QImage first = renderer.renderedImage(38, 2);
        QCOMPARE(renderer.renderedImage(38, 2).cacheKey(), first.cacheKey());
        // 38.2 points at 2x round up to the same 98 pixels.
        QCOMPARE(renderer.renderedImage(38.2, 2).cacheKey(), first.cacheKey());
        // At 1x the same size needs 49 pixels, so it gets its own cache entry.
        QVERIFY(renderer.renderedImage(38, 1).cacheKey() != first.cacheKey());
    }

    void missingAssetGivesATransparentImageThatIsNotKept()
    {
        LogoRenderer renderer(QStringLiteral("NoSuchArtwork"));
        const QImage first = renderer.renderedImage(38, 2);
        // The fallback is size × scale (38 × 2 = 76), without the 1.28 factor.
        QCOMPARE(first.size(), QSize(76, 76));
        QCOMPARE(first.devicePixelRatio(), 2.0);
        QVERIFY(fullyTransparent(first));
        QVERIFY(renderer.renderedImage(38, 2).cacheKey() != first.cacheKey());
    }

    void viewFillsItsSquareWithTheMark()
    {
        VelbrookLogo logo(64);
        QCOMPARE(logo.sizeHint(), QSize(64, 64));
        const QImage shown = logo.grab().toImage();
        QCOMPARE(shown.size(), QSize(64, 64));
        // The artwork's margin is cropped away: the tile reaches the middle of each edge.
        for (const QPoint edge : {QPoint(32, 1), QPoint(1, 32), QPoint(62, 32), QPoint(32, 62)}) {
            // Each point is one pixel in from an edge's midpoint; lightness under 80 means the
            // dark tile, not a transparent margin.
            QVERIFY2(shown.pixelColor(edge).lightness() < 80,
                     qPrintable(QStringLiteral("%1,%2").arg(edge.x()).arg(edge.y())));
        }
    }
};

QTEST_MAIN(TestVelbrookLogo)
#include "TestVelbrookLogo.moc"
