/*
 * Checks the symbol set and the reader that turns a small subset of SVG into drawings. One test
 * compares the kit's symbol names with the lists here. Others render each symbol and brand drawing
 * and inspect pixels. The rest feed files built by svg through draw or parse to check arc
 * direction, fill rules and which inputs the reader refuses.
 */
#include "ui_kit/SymbolDrawing.h"
#include "ui_kit/SymbolIcon.h"

#include <QPainter>
#include <QSet>
#include <QTest>

using namespace velbrook;

namespace {

// Every symbol the screens name, and the brand's three drawings.
const QStringList screenSymbols = {
    QStringLiteral("apple.logo"),
    QStringLiteral("arrow.clockwise"),
    QStringLiteral("arrow.down.to.line"),
    QStringLiteral("arrow.up"),
    QStringLiteral("arrow.up.circle"),
    QStringLiteral("arrow.up.circle.fill"),
    QStringLiteral("arrow.up.forward.app"),
    QStringLiteral("arrow.up.right"),
    QStringLiteral("arrow.up.right.square"),
    QStringLiteral("building.2"),
    QStringLiteral("building.2.crop.circle"),
    QStringLiteral("calendar"),
    QStringLiteral("calendar.badge.checkmark"),
    QStringLiteral("calendar.badge.exclamationmark"),
    QStringLiteral("checkmark"),
    QStringLiteral("checkmark.circle"),
    QStringLiteral("checkmark.circle.fill"),
    QStringLiteral("checkmark.seal"),
    QStringLiteral("chevron.left"),
    QStringLiteral("chevron.right"),
    QStringLiteral("clock"),
    QStringLiteral("doc"),
    QStringLiteral("doc.badge.arrow.up"),
    QStringLiteral("doc.on.doc"),
    QStringLiteral("doc.zipper"),
    QStringLiteral("ellipsis"),
    QStringLiteral("exclamationmark"),
    QStringLiteral("exclamationmark.triangle"),
    QStringLiteral("exclamationmark.triangle.fill"),
    QStringLiteral("film"),
    QStringLiteral("key.fill"),
    QStringLiteral("link"),
    QStringLiteral("lock"),
    QStringLiteral("lock.fill"),
    QStringLiteral("lock.shield"),
    QStringLiteral("lock.shield.fill"),
    QStringLiteral("macbook.and.iphone"),
    QStringLiteral("music.note"),
    QStringLiteral("music.note.list"),
    QStringLiteral("pause.fill"),
    QStringLiteral("person.2.slash"),
    QStringLiteral("person.badge.plus"),
    QStringLiteral("person.crop.circle"),
    QStringLiteral("person.crop.circle.badge.questionmark"),
    QStringLiteral("person.wave.2"),
    QStringLiteral("photo"),
    QStringLiteral("play.fill"),
    QStringLiteral("square.and.arrow.up"),
    QStringLiteral("square.and.arrow.up.fill"),
    QStringLiteral("tray"),
    QStringLiteral("tray.and.arrow.up.fill"),
    QStringLiteral("waveform"),
    QStringLiteral("waveform.circle"),
    QStringLiteral("xmark.circle.fill"),
    QStringLiteral("MenuBarLogo"),
};
// These are drawn in their own colours, so they are tested apart from the symbols that take the
// colour asked for.
const QStringList brandInColour = {QStringLiteral("VelbrookLogo"), QStringLiteral("AppIcon")};

// Returns a null image when parsing fails. Otherwise it paints the drawing in red on a transparent
// side × side square, so any pixel with alpha was drawn.
QImage draw(const QByteArray &svg, int side = 24)
{
    const auto drawing = SymbolDrawing::parse(svg);
    if (!drawing) {
        return {};
    }
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing->paint(painter, QRectF(0, 0, side, side), Qt::red);
    return image;
}

// Wraps body in an svg root that carries the namespace. root defaults to a 24-unit view box and
// can be replaced to build a file without one.
QByteArray svg(const QByteArray &body, const QByteArray &root = "viewBox='0 0 24 24'")
{
    return "<svg xmlns='http://www.w3.org/2000/svg' " + root + ">" + body + "</svg>";
}

} // namespace

class TestSymbolIcon : public QObject {
    Q_OBJECT

private slots:
    void kitHoldsExactlyTheNamedDrawings()
    {
        // A misspelt file name would leave a screen's symbol blank.
        const QStringList names = SymbolIcon::names();
        // Compared as sets, so order and duplicates do not matter, but any extra or missing name
        // fails.
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()),
                 QSet<QString>(screenSymbols.cbegin(), screenSymbols.cend()) +
                     QSet<QString>(brandInColour.cbegin(), brandInColour.cend()));
    }

    void symbolsDrawOnlyInTheColourAsked_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : screenSymbols) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }

    void symbolsDrawOnlyInTheColourAsked()
    {
        QFETCH(QString, name);
        QVERIFY(SymbolIcon::exists(name));
        const QColor asked(0x20, 0x90, 0xd0);
        // Drawn at 48 px and converted to ARGB32 before pixelColor reads it.
        const QImage image = SymbolIcon::image(name, 48, asked).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(48, 48));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only nearly opaque pixels are checked, because antialiased edges mix with
                // transparency. Red and blue must be within 2 of the asked colour; green is not
                // compared.
                if (pixel.alpha() > 200) {
                    ++inked;
                    // A shape without fill="none" would come out black, SVG's default.
                    QVERIFY2(qAbs(pixel.red() - asked.red()) <= 2 && qAbs(pixel.blue() - asked.blue()) <= 2,
                             qPrintable(pixel.name()));
                }
            }
        }
        // More than 40 inked pixels are required, so a symbol that draws nothing, or almost
        // nothing, fails.
        QVERIFY(inked > 40);
    }

    void brandDrawingsKeepTheirOwnColours()
    {
        for (const QString &name : brandInColour) {
            const QImage image = SymbolIcon::image(name, 64, Qt::red);
            QVERIFY(!image.isNull());
            // The centre of the 64 px drawing must be fully opaque and must not be the red that
            // was asked for.
            const QColor middle = image.pixelColor(32, 32);
            QCOMPARE(middle.alpha(), 255);
            QVERIFY(middle != QColor(Qt::red));
        }
        QVERIFY(!SymbolIcon::appIcon().isNull());
    }

    void unknownNameDrawsNothing()
    {
        QVERIFY(!SymbolIcon::exists(QStringLiteral("no.such.symbol")));
        QVERIFY(SymbolIcon::image(QStringLiteral("no.such.symbol"), 24, Qt::black).isNull());
        QVERIFY(SymbolIcon::icon(QStringLiteral("no.such.symbol"), Qt::black).isNull());
        // A name with a parent-directory step must not exist as a symbol.
        QVERIFY(!SymbolIcon::exists(QStringLiteral("../artwork/AppIcon")));
    }

    void arcsTurnTheWayTheFileSays()
    {
        // From the left end to the right end of a diameter: sweep 1 passes over the top.
        const QImage over =
            draw(svg("<path fill='none' stroke='#000' stroke-width='2' d='M4 12A8 8 0 0 1 20 12'/>"));
        // Centre (12,12), radius 8. The arc passes over the top point (12,4), which the 2 px
        // stroke covers, and leaves (12,20) empty.
        QVERIFY(qAlpha(over.pixel(12, 4)) > 0);
        QCOMPARE(qAlpha(over.pixel(12, 20)), 0);
        // The same arc in relative commands with sweep 0. It ends at 4 + 16 = 20 on x, and this
        // time it passes through the bottom point (12,20).
        const QImage under =
            draw(svg("<path fill='none' stroke='#000' stroke-width='2' d='m4 12a8 8 0 0 0 16 0'/>"));
        QCOMPARE(qAlpha(under.pixel(12, 4)), 0);
        QVERIFY(qAlpha(under.pixel(12, 20)) > 0);
    }

    void evenOddCutsAHoleThatNonZeroFills_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<bool>("hole");
        QTest::newRow("evenodd") << QByteArray("evenodd") << true;
        QTest::newRow("nonzero") << QByteArray("nonzero") << false;
    }

    void evenOddCutsAHoleThatNonZeroFills()
    {
        QFETCH(QByteArray, rule);
        QFETCH(bool, hole);
        // Two circles of the same turn, each written as two half arcs.
        const QImage image =
            draw(svg("<path fill='currentColor' fill-rule='" + rule +
                     "' d='M2 12a10 10 0 1 0 20 0a10 10 0 1 0-20 0ZM8 12a4 4 0 1 0 8 0a4 4 0 1 0-8 0Z'/>"));
        QCOMPARE(image.pixelColor(12, 12).alpha() == 0, hole);
        // (4,12) lies 8 units from the centre, between the radii, so the ring is red under both
        // rules. (0,0) lies outside both circles.
        QCOMPARE(image.pixelColor(4, 12), QColor(Qt::red));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void readerRefusesWhatItCannotDraw_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("an element outside the subset") << svg("<text x='1' y='1'>A</text>");
        QTest::newRow("a transform") << svg("<g transform='rotate(45)'><circle cx='1' cy='1' r='1'/></g>");
        QTest::newRow("a style attribute") << svg("<circle style='fill:red' cx='1' cy='1' r='1'/>");
        QTest::newRow("a named colour") << svg("<circle fill='red' cx='1' cy='1' r='1'/>");
        QTest::newRow("a command outside the subset") << svg("<path d='M1 1T4 4'/>");
        QTest::newRow("path data cut short") << svg("<path d='M1 1L4'/>");
        // Radii 4 and 2 with a rotation of 30 give a turned ellipse arc.
        QTest::newRow("a turned ellipse arc") << svg("<path d='M1 1A4 2 30 0 1 8 8'/>");
        QTest::newRow("no view box") << svg("<circle cx='1' cy='1' r='1'/>", "width='24'");
        QTest::newRow("a root other than svg") << QByteArray("<g viewBox='0 0 24 24'/>");
        QTest::newRow("not XML") << QByteArray("<svg viewBox='0 0 24 24'><circle");
    }

    void readerRefusesWhatItCannotDraw()
    {
        QFETCH(QByteArray, file);
        // parse must return something that tests false for every file in the table.
        QVERIFY(!SymbolDrawing::parse(file));
    }
};

QTEST_MAIN(TestSymbolIcon)
#include "TestSymbolIcon.moc"
