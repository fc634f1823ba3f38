/*
 * Builds one page showing every kit component, then saves it as a screenshot in the light palette
 * and again in the dark palette. The only network traffic is the avatar picture, served by a local
 * test server and fetched through one AvatarPictureLoader that all avatars share. The test waits
 * until both picture avatars show their picture before the screenshots. Afterwards, in both
 * palettes, it checks every label and pill on the page: outside text must stay plain and nothing
 * may be shown smaller than it asks for.
 */
#include "KitLook.h"
#include "PictureServer.h"

#include "ui_kit/AccountAvatar.h"
#include "ui_kit/AvatarPictureLoader.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/StatusPill.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/SymbolLabel.h"
#include "ui_kit/VelbrookLogo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace velbrook;

namespace {

// One palette colour, worked out while painting like the kit's own widgets.
class Swatch final : public QWidget {
public:
    // A fixed 56 × 36 size makes all the swatches in the palette grid alike.
    explicit Swatch(PaletteColor color) : m_color(color) { setFixedSize(56, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 0.5));
        // The colour is resolved from the current palette at each paint, so a palette change on
        // the page recolours the swatch when it repaints.
        painter.setBrush(Palette::color(m_color, palette()));
        // Inset by half a pixel, so the 0.5 px outline, centred on the rectangle, stays inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    PaletteColor m_color;
};

// Thirteen pairs of caption and colour. The grid gives each pair its own column in a single row,
// in this order.
const QList<QPair<QString, PaletteColor>> paletteColors = {
    {QStringLiteral("windowBackground"), PaletteColor::windowBackground},
    {QStringLiteral("surface"), PaletteColor::surface},
    {QStringLiteral("placeholder"), PaletteColor::placeholder},
    {QStringLiteral("badgeBackground"), PaletteColor::badgeBackground},
    {QStringLiteral("stroke"), PaletteColor::stroke},
    {QStringLiteral("primaryText"), PaletteColor::primaryText},
    {QStringLiteral("secondaryText"), PaletteColor::secondaryText},
    {QStringLiteral("tertiaryText"), PaletteColor::tertiaryText},
    {QStringLiteral("quaternaryText"), PaletteColor::quaternaryText},
    {QStringLiteral("accent"), PaletteColor::accent},
    {QStringLiteral("success"), PaletteColor::success},
    {QStringLiteral("warning"), PaletteColor::warning},
    {QStringLiteral("danger"), PaletteColor::danger},
};

// Section titles use title3 in the primary text colour. PlainText::label makes them plain text,
// like every label the test checks.
QLabel *heading(const QString &text)
{
    return PlainText::label(text, TextStyle::title3, PaletteColor::primaryText);
}

// Captions use the caption style in the secondary text colour.
QLabel *caption(const QString &text)
{
    return PlainText::label(text, TextStyle::caption, PaletteColor::secondaryText);
}

// Every component of the kit on one page.
class Gallery final : public QWidget {
public:
    // pictures is passed to every avatar built here. picture is the address given to the two
    // picture avatars only.
    explicit Gallery(AvatarPictureLoader &pictures, const QUrl &picture)
    {
        // The background fills from the palette, so a palette switch also changes the page behind
        // the components.
        setAutoFillBackground(true);
        auto *page = new QVBoxLayout(this);
        page->setContentsMargins(24, 20, 24, 24);
        page->setSpacing(10);
        page->addWidget(PlainText::label(QStringLiteral("Velbrook design kit"), TextStyle::title,
                                         PaletteColor::primaryText));

        page->addWidget(heading(QStringLiteral("Palette")));
        auto *swatches = new QGridLayout;
        swatches->setHorizontalSpacing(14);
        for (int i = 0; i < paletteColors.size(); ++i) {
            auto *cell = new QVBoxLayout;
            cell->addWidget(new Swatch(paletteColors[i].second), 0, Qt::AlignHCenter);
            cell->addWidget(caption(paletteColors[i].first), 0, Qt::AlignHCenter);
            // Row 0, column i: all thirteen swatches share one row.
            swatches->addLayout(cell, 0, i);
        }
        page->addLayout(swatches);

        page->addWidget(heading(QStringLiteral("Type")));
        const QList<QPair<QString, TextStyle>> styles = {
            {QStringLiteral("title 28 semibold"), TextStyle::title},
            {QStringLiteral("title2 17"), TextStyle::title2},
            {QStringLiteral("title3 15"), TextStyle::title3},
            {QStringLiteral("headline 13 bold"), TextStyle::headline},
            {QStringLiteral("body 13"), TextStyle::body},
            {QStringLiteral("callout 12"), TextStyle::callout},
            {QStringLiteral("caption 10"), TextStyle::caption},
            {QStringLiteral("caption2 10"), TextStyle::caption2},
        };
        auto *type = new QGridLayout;
        type->setHorizontalSpacing(24);
        for (int i = 0; i < styles.size(); ++i) {
            // Row and column come from the index. The first style spans four columns of row 0.
            // Styles 1 to 4 take row 1, columns 0 to 3, and styles 5 to 7 take row 2, columns 0 to
            // 2. Style 6, for example, goes to row 2, column 1.
            type->addWidget(PlainText::label(styles[i].first + QStringLiteral(" — Ada’s session"),
                                             styles[i].second, PaletteColor::primaryText),
                            i == 0  ? 0
                            : i < 5 ? 1
                                    : 2,
                            i == 0  ? 0
                            : i < 5 ? i - 1
                                    : i - 5,
                            1, i == 0 ? 4 : 1, Qt::AlignLeft);
        }
        // The empty fifth column takes the spare width, which keeps the styles packed on the left.
        type->setColumnStretch(4, 1);
        page->addLayout(type);

        page->addWidget(heading(QStringLiteral("Symbols")));
        auto *symbols = new QGridLayout;
        symbols->setHorizontalSpacing(6);
        symbols->setVerticalSpacing(8);
        const QStringList names = SymbolIcon::names();
        int cell = 0;
        for (const QString &name : names) {
            // These two are shown in colour in the brand row below, so the symbol grid skips them.
            if (name == u"AppIcon" || name == u"VelbrookLogo") {
                continue;
            }
            auto *item = new QHBoxLayout;
            item->setSpacing(6);
            item->addWidget(new SymbolLabel(name, PaletteColor::primaryText, 22));
            auto *label = new ElidedLabel(name);
            label->setFont(Typography::font(TextStyle::caption));
            label->setColor(PaletteColor::secondaryText);
            // A fixed width makes long names elide instead of widening the grid.
            label->setFixedWidth(140);
            item->addWidget(label);
            // Seven per row, counting only the symbols shown: cell 9 lands at row 1, column 2.
            symbols->addLayout(item, cell / 7, cell % 7);
            ++cell;
        }
        page->addLayout(symbols);

        auto *brandAndCards = new QHBoxLayout;
        brandAndCards->setSpacing(24);
        auto *brand = new QVBoxLayout;
        brand->setSpacing(10);
        brand->addWidget(heading(QStringLiteral("Brand")));
        auto *logos = new QHBoxLayout;
        logos->setSpacing(14);
        // Logos at four sizes, all aligned on their bottom edge so the sizes compare at a glance.
        for (const int side : {20, 38, 64, 96}) {
            logos->addWidget(new VelbrookLogo(side), 0, Qt::AlignBottom);
        }
        logos->addWidget(new SymbolLabel(QStringLiteral("AppIcon"), PaletteColor::primaryText, 96), 0,
                         Qt::AlignBottom);
        for (const int side : {16, 22}) {
            logos->addWidget(new SymbolLabel(QStringLiteral("MenuBarLogo"), PaletteColor::primaryText, side),
                             0, Qt::AlignBottom);
        }
        logos->addStretch();
        brand->addLayout(logos);
        brand->addWidget(
            caption(QStringLiteral("VelbrookLogo 20 · 38 · 64 · 96, AppIcon 96, MenuBarLogo 16 · 22")));

        brand->addWidget(heading(QStringLiteral("Avatars")));
        auto *avatars = new QHBoxLayout;
        avatars->setSpacing(12);
        // The names include short and long ones, an empty one, one that starts with a symbol, and
        // one whose first letter is an e with a combining accent. The caption below lists them in
        // the same order.
        const QList<QPair<QString, int>> people = {
            {QStringLiteral("jo bell"), 20}, {QStringLiteral("Mix engineer three"), 32},
            {QStringLiteral("ada"), 40},     {QString(), 40},
            {QStringLiteral("♫ mix"), 48},   {QStringLiteral("e\u0301mile zola"), 48},
            {QStringLiteral("jo bell"), 80},
        };
        for (const auto &[name, side] : people) {
            auto *avatar = new AccountAvatar(&pictures, side);
            avatar->setPerson(name, std::nullopt);
            avatars->addWidget(avatar, 0, Qt::AlignBottom);
        }
        // Both picture avatars ask for the same address through the shared loader. The test
        // expects a single GET for the two of them.
        for (const int side : {48, 80}) {
            auto *avatar = new AccountAvatar(&pictures, side);
            // The object name lets the test find these two avatars and wait for their pictures.
            avatar->setObjectName(QStringLiteral("pictureAvatar"));
            avatar->setPerson(QStringLiteral("Ada Lane"), picture);
            avatars->addWidget(avatar, 0, Qt::AlignBottom);
        }
        avatars->addStretch();
        brand->addLayout(avatars);
        brand->addWidget(caption(QStringLiteral("jo bell 20 · Mix engineer three 32 · ada 40 · (empty) 40 · "
                                                "♫ mix 48 · e + U+0301 48 · jo bell 80 · pictures 48 · 80")));

        brand->addWidget(heading(QStringLiteral("Labels")));
        auto *elided =
            new ElidedLabel(QStringLiteral("Ada Lane – Final mix, vocal up 1 dB (approved) v3.wav"));
        elided->setFixedWidth(220);
        brand->addWidget(elided);
        for (const auto &[name, color] :
             {QPair{QStringLiteral("primaryText"), PaletteColor::primaryText},
              QPair{QStringLiteral("secondaryText"), PaletteColor::secondaryText},
              QPair{QStringLiteral("tertiaryText"), PaletteColor::tertiaryText},
              QPair{QStringLiteral("quaternaryText"), PaletteColor::quaternaryText}}) {
            // The tags in this text must show literally, once in each of the four text colours.
            brand->addWidget(
                PlainText::label(name + QStringLiteral(" <b>not bold</b> & plain"), TextStyle::body, color));
        }
        // The stretch takes the spare height, so the brand column stays top-aligned beside the
        // taller cards column.
        brand->addStretch(1);
        brandAndCards->addLayout(brand, 1);

        auto *cards = new QVBoxLayout;
        cards->setSpacing(10);
        cards->addWidget(heading(QStringLiteral("Cards, banners and pills")));
        auto *card = new SurfaceCard(20);
        card->contentLayout()->setSpacing(14);
        auto *cardTitle = new QHBoxLayout;
        cardTitle->setSpacing(6);
        cardTitle->addWidget(
            new SymbolLabel(QStringLiteral("person.badge.plus"), PaletteColor::primaryText, 16));
        cardTitle->addWidget(PlainText::label(QStringLiteral("Connect an Engineer"), TextStyle::headline,
                                              PaletteColor::primaryText),
                             1);
        card->contentLayout()->addLayout(cardTitle);
        auto *cardText =
            PlainText::label(QStringLiteral("Use Google, Apple, or the same email and password as "
                                            "Velbrook. Passwords are verified securely and never "
                                            "stored."),
                             TextStyle::body, PaletteColor::secondaryText);
        // Word wrap makes this label's height depend on its width. This is why the test sets the
        // page height from heightForWidth.
        cardText->setWordWrap(true);
        card->contentLayout()->addWidget(cardText);
        cards->addWidget(card);

        // A small inner margin and no spacing, because each row brings its own 12 × 10 margins.
        auto *rows = new SurfaceCard(4);
        rows->contentLayout()->setSpacing(0);
        const QList<std::tuple<QString, QString, PaletteColor>> statuses = {
            {QStringLiteral("clock"), QStringLiteral("QUEUED"), PaletteColor::secondaryText},
            {QStringLiteral("arrow.up"), QStringLiteral("UPLOADING"), PaletteColor::accent},
            {QStringLiteral("checkmark"), QStringLiteral("DELIVERED"), PaletteColor::success},
            {QStringLiteral("exclamationmark"), QStringLiteral("NEEDS ATTENTION"), PaletteColor::danger},
        };
        // One row per delivery state. The symbol and the pill share the state's colour, and the
        // label stretches between them.
        for (const auto &[symbol, title, color] : statuses) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(12, 10, 12, 10);
            row->setSpacing(10);
            row->addWidget(new SymbolLabel(symbol, color, 18));
            row->addWidget(PlainText::label(QStringLiteral("Ada Lane · Studio B"), TextStyle::body,
                                            PaletteColor::primaryText),
                           1);
            row->addWidget(new StatusPill(title, color));
            rows->contentLayout()->addLayout(row);
        }
        cards->addWidget(rows);

        auto *pills = new QHBoxLayout;
        pills->setSpacing(6);
        const QList<QPair<QString, PaletteColor>> words = {
            {QStringLiteral("PREPARING"), PaletteColor::accent},
            {QStringLiteral("FINALIZING"), PaletteColor::accent},
            {QStringLiteral("LIVE"), PaletteColor::success},
            {QStringLiteral("UPCOMING"), PaletteColor::accent},
            {QStringLiteral("COMPLETED"), PaletteColor::secondaryText},
            {QStringLiteral("HELD"), PaletteColor::warning},
        };
        for (const auto &[title, color] : words) {
            pills->addWidget(new StatusPill(title, color));
        }
        pills->addStretch();
        cards->addLayout(pills);

        cards->addWidget(new ErrorBanner(QStringLiteral("Velbrook could not prepare this delivery.")));
        cards->addWidget(new ErrorBanner(QStringLiteral(
            "Your saved session has expired. Sign in again to load your sessions. Your accounts "
            "and deliveries are still saved on this computer, and nothing was lost.")));
        // A banner whose message holds markup, which must show as text.
        cards->addWidget(new ErrorBanner(QStringLiteral("<b>x</b> & y")));
        cards->addStretch(1);
        brandAndCards->addLayout(cards, 1);
        page->addLayout(brandAndCards);
    }
};

} // namespace

class TestKitGallery : public QObject {
    Q_OBJECT

public:
    static void initMain() { test::prepareScreenshotLook(); }

private slots:
    void initTestCase() { test::applyScreenshotFont(); }

    void everyComponentLightAndDark()
    {
        test::PictureServer server;
        QVERIFY(server.start());
        // A 300 px picture made from two colours is served at one path.
        server.servePicture(QStringLiteral("/ada.png"),
                            test::pngBytes(300, QColor(0xe0, 0x8a, 0x5a), QColor(0x4a, 0x5f, 0xc1)));
        QNetworkAccessManager network;
        AvatarPictureLoader pictures(network);
        Gallery gallery(pictures, server.url(QStringLiteral("/ada.png")));
        gallery.setPalette(test::lightPalette());
        // A fixed width of 1300 px gives the grids and wrapped labels one known width to lay out
        // against.
        gallery.setFixedWidth(1300);
        // A window is not sized by the wrapped text's height for its width on its own.
        gallery.setFixedHeight(gallery.heightForWidth(gallery.width()));
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        for (const AccountAvatar *avatar :
             gallery.findChildren<AccountAvatar *>(QStringLiteral("pictureAvatar"))) {
            // QTRY_VERIFY polls until each picture avatar reports its picture, or fails when the
            // timeout runs out.
            QTRY_VERIFY(avatar->showsPicture());
        }
        // Two avatars at one address made only one request.
        QCOMPARE(server.requests("GET").size(), 1);

        // The light screenshot is taken first, then the dark one, on the same widgets recoloured
        // in place.
        gallery.setPalette(test::lightPalette());
        test::saveScreenshot(gallery, QStringLiteral("ui-kit-gallery-light"));
        gallery.setPalette(test::darkPalette());
        test::saveScreenshot(gallery, QStringLiteral("ui-kit-gallery-dark"));

        // Outside text stays plain and nothing is cut short, in both looks.
        for (const QPalette &palette : {test::lightPalette(), test::darkPalette()}) {
            gallery.setPalette(palette);
            // Lets the palette change and any layout work it causes finish before sizes are read.
            QCoreApplication::processEvents();
            for (const QLabel *label : gallery.findChildren<QLabel *>()) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                // A wrapping label passes when it is at least as tall as its width needs. Any
                // other label must be at least as wide as its size hint. The label's text is
                // printed on failure.
                if (label->wordWrap()) {
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                             qPrintable(label->text()));
                } else {
                    QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
                }
            }
            for (const StatusPill *pill : gallery.findChildren<StatusPill *>()) {
                // Each pill must be exactly its size hint, neither stretched nor squeezed by the
                // layouts.
                QCOMPARE(pill->size(), pill->sizeHint());
            }
        }
    }
};

QTEST_MAIN(TestKitGallery)
#include "TestKitGallery.moc"
