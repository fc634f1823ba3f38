/*
 * Checks the kit's widgets and helpers one behaviour at a time: change notification, plain display
 * of outside strings, palette-driven colours, pill sizing, accessibility roles, ampersand
 * escaping, tooltips, eliding, clamping and digit widths. Each slot builds its widgets on the
 * stack or under a stack parent, so nothing outlives the slot that made it. Colour checks grab a
 * widget, read one pixel and compare it with a colour worked out by the two helpers in the
 * anonymous namespace. initMain and initTestCase apply a shared look and font before any slot
 * runs, so every measured size and pixel uses them.
 */
#include "KitLook.h"
#include "support/UnevenDigitsFont.h"
#include "support/WidgetChecks.h"

#include "ui_kit/AccountAvatar.h"
#include "ui_kit/ChangeObserver.h"
#include "ui_kit/ClampedLabel.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/HeadingLabel.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/StatusPill.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/VelbrookLogo.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// `top` drawn with `alpha` over `bottom`, as the screen shows it.
QColor over(const QColor &top, qreal alpha, const QColor &bottom)
{
    // Each channel is blended on its own and the result is opaque. With alpha 0.06, a black top
    // over a white bottom gives 0 × 0.06 + 1 × 0.94 = 0.94 per channel, about 240 of 255.
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

// Compares red, green and blue with a tolerance of 2 each and ignores alpha, which absorbs
// rounding from blending. (100,100,100) matches (102,99,100) but not (103,100,100).
bool near(const QColor &actual, const QColor &expected)
{
    return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2 &&
           qAbs(actual.blue() - expected.blue()) <= 2;
}

} // namespace

class TestKitComponents : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this static hook before it creates the application object, so the look is
    // in place before the first widget exists.
    static void initMain() { test::prepareScreenshotLook(); }

private slots:
    void initTestCase() { test::applyScreenshotFont(); }

    // Trace: "a" is the first value and is only recorded; the second "a" is no change; "b" fires;
    // the second "b" does not; "a" fires again. That gives exactly b then a.
    void changeObserverCallsOncePerChangeAndNeverForTheFirstValue()
    {
        QStringList calls;
        // The lambda holds calls by reference, so calls must stay alive while the observer can
        // still fire; both live until the slot ends.
        ChangeObserver<QString> observer([&calls](const QString &value) { calls.append(value); });
        observer.observe(QStringLiteral("a"));
        observer.observe(QStringLiteral("a"));
        QVERIFY(calls.isEmpty());
        observer.observe(QStringLiteral("b"));
        observer.observe(QStringLiteral("b"));
        observer.observe(QStringLiteral("a"));
        QCOMPARE(calls, QStringList({QStringLiteral("b"), QStringLiteral("a")}));

        // An optional going to nothing is a change like any other.
        int changes = 0;
        // Trace: nullopt is the first value and does not fire; 3 fires; nullopt fires again, so
        // the count is 2.
        ChangeObserver<std::optional<int>> selection([&changes](const std::optional<int> &) { ++changes; });
        selection.observe(std::nullopt);
        selection.observe(3);
        selection.observe(std::nullopt);
        QCOMPARE(changes, 2);
    }

    // Markup and an ampersand must reach the inner label unchanged, with plain format, and the
    // accessible name is that same text after an "Error: " prefix.
    void bannerShowsOutsideTextLiterally()
    {
        const QString message = QStringLiteral("<b>x</b> & y");
        ErrorBanner banner(message);
        auto *text = banner.findChild<QLabel *>(QStringLiteral("errorBannerText"));
        QVERIFY(text);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->text(), message);
        QCOMPARE(banner.accessibleName(), QStringLiteral("Error: <b>x</b> & y"));

        // Only a left click counts: the spy has one entry after the left click and still one after
        // the right click.
        QSignalSpy clicked(&banner, &ErrorBanner::clicked);
        banner.resize(300, 40);
        banner.show();
        // The clicks are sent only after the window is exposed, so the banner has its 300 × 40
        // geometry and (150, 20) is its centre.
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(150, 20));
        QCOMPARE(clicked.size(), 1);
        QTest::mouseClick(&banner, Qt::RightButton, {}, QPoint(150, 20));
        QCOMPARE(clicked.size(), 1);
    }

    void bannerWrapsALongMessageWithoutClippingIt()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *banner =
            new ErrorBanner(QStringLiteral("Your saved session has expired. Sign in again to load your "
                                           "sessions. Your accounts and deliveries are still saved."));
        layout->addWidget(banner);
        layout->addStretch();
        window.resize(260, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *text = banner->findChild<QLabel *>(QStringLiteral("errorBannerText"));
        // The label must be at least as tall as its width needs, so no wrapped line is cut off at
        // the bottom.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY(text->height() > 3 * text->fontMetrics().height()); // wrapped, not one long line
        // The banner takes the whole layout width minus the left and right margins, so the text
        // wraps to the 260 px window.
        QCOMPARE(banner->width(),
                 window.width() - layout->contentsMargins().left() - layout->contentsMargins().right());
    }

    void darkPaletteRecoloursCardPillAndBannerInPlace()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(test::lightPalette());
        auto *layout = new QVBoxLayout(&window);
        auto *card = new SurfaceCard(20);
        card->contentLayout()->addWidget(PlainText::label(QStringLiteral("Card")));
        // A colour that follows the palette, unlike the brand's.
        auto *pill = new StatusPill(QStringLiteral("QUEUED"), PaletteColor::secondaryText);
        auto *banner = new ErrorBanner(QStringLiteral("Failed"));
        layout->addWidget(card);
        layout->addWidget(pill);
        layout->addWidget(banner);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // danger is read once, from the light palette, and reused in all three rounds, so the
        // banner tint is expected to stay the same whatever the palette.
        const QColor danger = Palette::color(PaletteColor::danger, window.palette());
        // Light, then dark, then light again checks that the same widgets recolour in both
        // directions without being rebuilt.
        for (const QPalette &palette : {test::lightPalette(), test::darkPalette(), test::lightPalette()}) {
            window.setPalette(palette);
            // From here to the end of the loop body, window names this colour and no longer the
            // widget declared above.
            const QColor window = palette.color(QPalette::Window);
            // Inside each shape, clear of its edge and its text.
            QVERIFY(near(card->grab().toImage().pixelColor(card->width() - 14, card->height() / 2),
                         palette.color(QPalette::Base)));
            // The pill fill is expected to be the window text colour at alpha 0.5 × 0.12 = 0.06
            // over the window colour, sampled 3 px in from the left edge.
            QVERIFY(near(pill->grab().toImage().pixelColor(3, pill->height() / 2),
                         over(palette.color(QPalette::WindowText), 0.5 * 0.12, window)));
            // The banner fill is expected to be danger at alpha 0.1 over the window colour,
            // sampled 6 px in from the right edge.
            QVERIFY(near(banner->grab().toImage().pixelColor(banner->width() - 6, banner->height() / 2),
                         over(danger, 0.1, window)));
        }
    }

    void pillTextSitsInsideItsPadding()
    {
        StatusPill pill(QStringLiteral("UPLOADING"), PaletteColor::accent);
        const QFontMetrics metrics(pill.font());
        QCOMPARE(pill.font().pixelSize(), 10);
        QCOMPARE(pill.font().weight(), QFont::DemiBold);
        // The hint adds 16 px to the text's advance and 8 px to its line height. For example, an
        // advance of 60 and a height of 13 give 76 × 21.
        QCOMPARE(pill.sizeHint(),
                 QSize(metrics.horizontalAdvance(QStringLiteral("UPLOADING")) + 16, metrics.height() + 8));
        const QSize before = pill.sizeHint();
        pill.setTitle(QStringLiteral("NEEDS ATTENTION"));
        // Setting a new title must enlarge the size hint and update the accessible name.
        QVERIFY(pill.sizeHint().width() > before.width());
        QCOMPARE(pill.accessibleName(), QStringLiteral("NEEDS ATTENTION"));
    }

    void tintedLabelFollowsThePaletteItInherits()
    {
        QWidget parent;
        parent.setPalette(test::lightPalette());
        // The markup stays literal because the format is plain, and the caption style gives a 10
        // px font.
        QLabel *label = PlainText::label(QStringLiteral("<i>Ada</i> & Jo"), TextStyle::caption,
                                         PaletteColor::secondaryText, &parent);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->font().pixelSize(), 10);
        for (const QPalette &palette : {test::darkPalette(), test::lightPalette()}) {
            parent.setPalette(palette);
            // The label keeps no fixed colour. After each change to the parent's palette, its
            // window text is the tint resolved against that new palette.
            QCOMPARE(label->palette().color(QPalette::WindowText),
                     Palette::color(PaletteColor::secondaryText, palette));
        }
        // Moved under another parent, it takes that parent's colours.
        QWidget other;
        other.setPalette(test::darkPalette());
        label->setParent(&other);
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 Palette::color(PaletteColor::secondaryText, test::darkPalette()));
        // In a button, whose text colour its children would draw with, it draws with its own.
        QPushButton button;
        label->setParent(&button);
        // Reads the colour of whatever foreground role the label uses. It must be the tint
        // resolved from the button's palette.
        QCOMPARE(label->palette().color(label->foregroundRole()),
                 Palette::color(PaletteColor::secondaryText, button.palette()));
    }

    // Avatars and the logo repeat what is written beside them; headings head sections.
    void screenReadersPassDecorationsAndFindHeadings()
    {
        QWidget page;
        // No picture loader is given and the picture is nullopt, so only what the avatar tells
        // screen readers is tested.
        auto *avatar = new AccountAvatar(nullptr, 44, &page);
        avatar->setPerson(QStringLiteral("Mara Lane"), std::nullopt);
        auto *logo = new VelbrookLogo(38, &page);
        auto *heading = new HeadingLabel(QStringLiteral("Delivered files"), TextStyle::headline,
                                         PaletteColor::primaryText, &page);
        // Each decoration must report the invisible state and an empty name.
        for (QWidget *decoration : std::initializer_list<QWidget *>{avatar, logo}) {
            const QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(decoration);
            QVERIFY(shown->state().invisible);
            QVERIFY(shown->text(QAccessible::Name).isEmpty());
        }
        // The heading reports the Heading role with its own text as the name, and it still uses
        // plain format.
        const QAccessibleInterface *title = QAccessible::queryAccessibleInterface(heading);
        QCOMPARE(title->role(), QAccessible::Heading);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Delivered files"));
        QCOMPARE(heading->textFormat(), Qt::PlainText);
    }

    // Every ampersand is doubled, even one that is already doubled, so action text shows it
    // instead of taking it as a mnemonic marker.
    void ampersandsShowAsThemselvesInActions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("one") << QStringLiteral("Ada & Jo") << QStringLiteral("Ada && Jo");
        QTest::newRow("already doubled") << QStringLiteral("R&&B") << QStringLiteral("R&&&&B");
        QTest::newRow("at the end") << QStringLiteral("Mix &") << QStringLiteral("Mix &&");
        QTest::newRow("none") << QStringLiteral("Studio B") << QStringLiteral("Studio B");
    }

    void ampersandsShowAsThemselvesInActions()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(PlainText::escapedForAction(text), escaped);
    }

    // Outside text in a tooltip shows as the characters it is made of.
    void tooltipsShowOutsideTextAsItIs_data()
    {
        // Nine rows in all: three kinds of widget, each with markup, an entity mixed with markup,
        // and plain text with non-ASCII characters.
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("text");
        for (const char *widget : {"elided", "clamped", "button"}) {
            QTest::addRow("%s, markup", widget) << QString::fromLatin1(widget) << QStringLiteral("<b>x</b>");
            QTest::addRow("%s, entity", widget)
                << QString::fromLatin1(widget) << QStringLiteral("Mix &amp; <i>master</i>.wav");
            QTest::addRow("%s, plain", widget)
                << QString::fromLatin1(widget) << QStringLiteral("Zoë’s take 3.wav");
        }
    }

    void tooltipsShowOutsideTextAsItIs()
    {
        QFETCH(QString, widget);
        QFETCH(QString, text);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *shown = nullptr;
        if (widget == u"elided") {
            shown = new ElidedLabel(text);
        } else if (widget == u"clamped") {
            // Clamped to two lines. Its tooltip comes from setFullText alone, so this branch makes
            // no separate tooltip call.
            auto *label = new ClampedLabel(2);
            label->setFullText(text);
            shown = label;
        } else {
            // A control with children of its own, as most are.
            shown = new QPushButton(QStringLiteral("Save"));
            new QLabel(shown);
            PlainText::setToolTip(*shown, text);
        }
        layout->addWidget(shown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Both the stored tooltip and the one on screen must equal the raw text. QTRY_COMPARE
        // polls until the tooltip appears or the timeout fails the row.
        QCOMPARE(shown->toolTip(), text);
        QTRY_COMPARE(test::shownToolTip(shown), text);
        // Set again, it is still shown as text.
        PlainText::setToolTip(*shown, text);
        QTRY_COMPARE(test::shownToolTip(shown), text);
        // Hides the tooltip so it does not carry over into the next data row.
        QToolTip::hideText();
    }

    void elidedLabelKeepsBothEndsAndTheFullTextAsTooltip()
    {
        const QString name = QStringLiteral("Ada Lane – Final mix, vocal up 1 dB (approved) v3.wav");
        ElidedLabel label(name);
        // At its own size hint the label shows the name whole, with no ellipsis.
        label.resize(label.sizeHint());
        QCOMPARE(label.displayedText(), name);
        // At 160 px the middle gives way to an ellipsis (U+2026), the start and the extension
        // stay, and the shown string fits within 160 px.
        label.resize(160, label.height());
        const QString shown = label.displayedText();
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("Ada")));
        QVERIFY(shown.endsWith(QStringLiteral(".wav")));
        QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= 160);
        // The tooltip and accessible name keep the full name, whatever is shown.
        QCOMPARE(label.toolTip(), name);
        QCOMPARE(label.accessibleName(), name);
    }

    void clampedLabelWrapsThenShortensInTheMiddle()
    {
        const QString name = QStringLiteral("Ada Lane – Final mix, vocal up 1 dB (approved) v3.wav");
        ClampedLabel label(2);
        label.setFullText(name);
        // The width of the name on one unwrapped line sets up the three cases below.
        const qreal lineWidth = QFontMetricsF(label.font()).horizontalAdvance(name);

        // With one pixel more than the line needs, the text comes back unchanged and has no line
        // break.
        QCOMPARE(label.clampedText(static_cast<int>(lineWidth) + 1), name);

        // At 70% of the line the text wraps once and is not shortened. A 400 px line, for example,
        // fits in two lines of 280 px.
        const QString wrapped = label.clampedText(static_cast<int>(lineWidth * 0.7));
        QCOMPARE(wrapped.count(u'\n'), 1);
        QVERIFY(!wrapped.contains(QChar(0x2026)));

        // At a quarter of the line, two lines are not enough, so the result keeps two lines and
        // shortens the middle. A 400 px line would need four lines of 100 px.
        const QString clamped = label.clampedText(static_cast<int>(lineWidth / 4));
        QCOMPARE(clamped.count(u'\n'), 1);
        QVERIFY(clamped.contains(QChar(0x2026)));
        QVERIFY(clamped.startsWith(QStringLiteral("Ada")));
        QVERIFY(clamped.endsWith(QStringLiteral(".wav")));

        // One word longer than a line still breaks rather than overflowing.
        label.setFullText(QString(80, u'x') + QStringLiteral(".wav"));
        // Eighty x's with no space among them still give two lines at 100 px, with the extension
        // kept at the end.
        QVERIFY(label.clampedText(100).endsWith(QStringLiteral(".wav")));
        QCOMPARE(label.clampedText(100).count(u'\n'), 1);

        // The tooltip follows the full text, and the mouse can select the text.
        QCOMPARE(label.toolTip(), label.fullText());
        QVERIFY(label.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    // Numbers that count in place get digits of one width, at the size and weight asked for;
    // a font whose digits already share one width is kept.
    void countingDigitsShareOneWidth_data()
    {
        // Two fonts with uneven digits, one of them bold to check that weight survives, and the
        // caption font, whose digits already share one width.
        QTest::addColumn<QFont>("font");
        QTest::addColumn<bool>("kept");
        QFont bold = unevenDigitsFont(12);
        bold.setWeight(QFont::Bold);
        QTest::newRow("uneven digits") << unevenDigitsFont(10) << false;
        QTest::newRow("uneven digits, bold") << bold << false;
        QTest::newRow("even digits") << Typography::font(TextStyle::caption) << true;
    }

    void countingDigitsShareOneWidth()
    {
        QFETCH(QFont, font);
        QFETCH(bool, kept);
        // Precondition of each row: the digits already share one width only in the kept case.
        QCOMPARE(digitsShareOneWidth(font), kept);

        // The expected result: a font whose digits share one width, the same as the input when
        // kept and different otherwise, with pixel size and weight unchanged.
        const QFont counting = Typography::withMonospacedDigits(font);

        QVERIFY(digitsShareOneWidth(counting));
        QCOMPARE(counting == font, kept);
        QCOMPARE(counting.pixelSize(), font.pixelSize());
        QCOMPARE(counting.weight(), font.weight());
    }
};

QTEST_MAIN(TestKitComponents)
#include "TestKitComponents.moc"
