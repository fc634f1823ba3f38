#include "ui_kit/KitLook.h"

#include "app/views/components/EmptyStateCard.h"
#include "app/views/components/FinderReadyBadge.h"
#include "app/views/components/SectionHeading.h"
#include "app/views/components/SessionRow.h"
#include "app/views/components/SessionRowButton.h"
#include "ui_kit/StatusPill.h"
#include "ui_kit/SymbolLabel.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace velbrook;
using namespace velbrook::test;

Q_DECLARE_METATYPE(velbrook::PaletteColor)
Q_DECLARE_METATYPE(velbrook::EligibleSession::Status)

namespace {

EligibleSession sessionOf(EligibleSession::Status status)
{
    EligibleSession session;
    session.id = 501;
    session.artistName = QStringLiteral("Mara Lane");
    session.studioName = QStringLiteral("North Room");
    session.roomName = QStringLiteral("Studio A");
    session.service = QStringLiteral("Mixing");
    session.sessionDate = QStringLiteral("2026-03-14");
    session.startTime = QStringLiteral("12:00");
    session.status = status;
    session.prepCounts = EligibleSession::PrepCounts{2, 1, 0};
    session.fileCount = 3;
    return session;
}

// Wrapped labels as tall as their text needs, single lines as wide: nothing cut short.
void verifyNothingClipped(const QWidget &widget)
{
    for (const QLabel *label : widget.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&widget)) {
            continue;
        }
        QCOMPARE(label->textFormat(), Qt::PlainText);
        if (label->wordWrap()) {
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        } else {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
    for (const QPushButton *button : widget.findChildren<QPushButton *>()) {
        if (button->isVisibleTo(&widget)) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }
}

template <typename T> T *child(const QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found) {
        qFatal("no %s", name);
    }
    return found;
}

} // namespace

class TestDeliveriesViews : public QObject {
    Q_OBJECT

public:
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase() { applyScreenshotFont(); }

    // --- Session rows, headings, cards and the Finder badge -------------------------------

    void sessionPillFollowsTheStatus_data()
    {
        QTest::addColumn<EligibleSession::Status>("status");
        QTest::addColumn<QString>("word");
        QTest::addColumn<PaletteColor>("color");
        QTest::newRow("live") << EligibleSession::Status::live << "LIVE" << PaletteColor::success;
        QTest::newRow("upcoming") << EligibleSession::Status::upcoming << "UPCOMING" << PaletteColor::accent;
        QTest::newRow("completed") << EligibleSession::Status::completed << "COMPLETED"
                                   << PaletteColor::secondaryText;
    }

    void sessionPillFollowsTheStatus()
    {
        QFETCH(EligibleSession::Status, status);
        QFETCH(QString, word);
        QFETCH(PaletteColor, color);
        SessionRow row(nullptr, sessionOf(EligibleSession::Status::live));
        row.setSession(sessionOf(status)); // in place, as a reload does
        const auto *pill = child<StatusPill>(&row, "sessionStatus");
        QCOMPARE(pill->title(), word);
        QCOMPARE(pill->color(), color);
    }

    void sessionRowShowsLockAndAttachmentsOnlyWhenThere_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("prepKnown");
        QTest::addColumn<QString>("attachments"); // "" = none shown
        QTest::newRow("held, with prep") << true << true << "2 beats · 1 reference track · 3 delivered files";
        QTest::newRow("not held, prep unknown") << false << false << "3 delivered files";
    }

    void sessionRowShowsLockAndAttachmentsOnlyWhenThere()
    {
        QFETCH(bool, held);
        QFETCH(bool, prepKnown);
        QFETCH(QString, attachments);
        EligibleSession session = sessionOf(EligibleSession::Status::live);
        session.heldForPayment = held;
        if (!prepKnown) {
            session.prepCounts.reset();
        }
        SessionRow row(nullptr, session);
        row.setPalette(lightPalette());
        row.resize(760, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const auto *lock = child<SymbolLabel>(&row, "sessionHold");
        QCOMPARE(lock->isVisible(), held);
        QCOMPARE(lock->name(), QStringLiteral("lock.shield"));
        QCOMPARE(lock->toolTip(),
                 QStringLiteral("New files will remain private until final payment succeeds"));
        QCOMPARE(child<QLabel>(&row, "sessionAttachments")->text(), attachments);
        QCOMPARE(child<QLabel>(&row, "sessionService")->text(), QStringLiteral("Mixing · North Room"));
        QCOMPARE(child<QLabel>(&row, "sessionSchedule")->text(), session.scheduleSummary());

        // With neither, the chevron follows the texts directly.
        session.heldForPayment = false;
        session.prepCounts.reset();
        session.fileCount = 0;
        row.setSession(session);
        QVERIFY(!lock->isVisible());
        QVERIFY(!child<QLabel>(&row, "sessionAttachments")->isVisible());
        QVERIFY(child<SymbolLabel>(&row, "sessionChevron")->isVisible());
    }

    void sessionCardOutlinesUnderThePointerAndDimsWhilePressed()
    {
        QWidget window;
        window.setPalette(lightPalette());
        auto *layout = new QVBoxLayout(&window);
        auto *button =
            new SessionRowButton(new SessionRow(nullptr, sessionOf(EligibleSession::Status::live)));
        layout->addWidget(button);
        auto *other = new QPushButton(QStringLiteral("Elsewhere"));
        layout->addWidget(other);
        layout->addStretch();
        window.resize(760, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        other->setFocus();
        QCOMPARE(button->outlineOpacity(), 0.0);

        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QCOMPARE(button->outlineOpacity(), 0.5);
        saveScreenshot(window, QStringLiteral("session-row-hovered"));

        // A reload that changes the session keeps the card and its outline.
        EligibleSession later = sessionOf(EligibleSession::Status::completed);
        SessionRow *row = button->row();
        button->setSession(later);
        QCOMPARE(button->row(), row);
        QVERIFY(button->isHovered());
        QVERIFY(button->accessibleName().contains(QStringLiteral("COMPLETED")));

        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        auto *dimming = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
        QVERIFY(dimming);
        QCOMPARE(dimming->opacity(), 0.75);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(!button->graphicsEffect());
        QCOMPARE(clicked.size(), 1);

        // The corners outside the rounded card do not take the click.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.size(), 1);

        QTest::mouseMove(other, other->rect().center());
        QTRY_VERIFY(!button->isHovered());
        // Focus from the click is not drawn; focus from the keyboard is, and Space opens.
        QVERIFY(button->hasFocus());
        QCOMPARE(button->outlineOpacity(), 0.0);
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QCOMPARE(button->outlineOpacity(), 1.0);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.size(), 2);
    }

    void finderBadgeKeepsItsSizeInBothStates_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<PaletteColor>("color");
        QTest::newRow("ready") << true << "FINDER READY"
                               << "square.and.arrow.up.fill" << PaletteColor::success;
        QTest::newRow("sign-in required") << false << "SIGN IN REQUIRED"
                                          << "square.and.arrow.up" << PaletteColor::secondaryText;
    }

    void finderBadgeKeepsItsSizeInBothStates()
    {
        QFETCH(bool, ready);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QFETCH(PaletteColor, color);
        QWidget window;
        window.setPalette(lightPalette());
        auto *layout = new QVBoxLayout(&window);
        auto *badge = new FinderReadyBadge(!ready);
        layout->addWidget(badge);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        badge->setReady(ready);
        QCOMPARE(badge->size(), QSize(122, 90));
        QCOMPARE(badge->text(), text);
        QCOMPARE(badge->symbolName(), symbol);
        QCOMPARE(child<QLabel>(badge, "finderReadyText")->palette().color(QPalette::WindowText),
                 Palette::color(color, window.palette()));
        QCoreApplication::processEvents();
        verifyNothingClipped(*badge);
        saveScreenshot(*badge, QStringLiteral("finder-badge-") + QTest::currentDataTag());
    }

    void headingShowsBothTextsWithOrWithoutAccessory()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *plain =
            new SectionHeading(QStringLiteral("Recent deliveries"),
                               QStringLiteral("A local receipt remains here after files are attached."));
        auto *refresh = new QPushButton(QStringLiteral("Refresh"));
        auto *withAccessory = new SectionHeading(QStringLiteral("Available sessions"),
                                                 QStringLiteral("Open a session."), refresh);
        layout->addWidget(plain);
        layout->addWidget(withAccessory);
        window.resize(600, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const SectionHeading *heading : {plain, withAccessory}) {
            QVERIFY(child<QLabel>(heading, "sectionTitle")->isVisible());
            QVERIFY(child<QLabel>(heading, "sectionDetail")->isVisible());
            QVERIFY(!child<QLabel>(heading, "sectionTitle")->text().isEmpty());
            verifyNothingClipped(*heading);
        }
        QVERIFY(!plain->accessory());
        QCOMPARE(withAccessory->accessory(), refresh);
        // At the right end, level with the bottom of the texts.
        QCOMPARE(refresh->geometry().right(), withAccessory->width() - 1);
        QCOMPARE(refresh->geometry().bottom(), withAccessory->height() - 1);
    }

    void emptyCardCentresALongDetailWithinItsWidth()
    {
        QWidget window;
        window.setPalette(lightPalette());
        auto *layout = new QVBoxLayout(&window);
        auto *card = new EmptyStateCard(
            QStringLiteral("calendar.badge.checkmark"), QStringLiteral("No sessions are ready for files"),
            QStringLiteral(
                "Pending requests and canceled sessions stay out of the Finder destination list. "
                "Eligible sessions will appear automatically. Sessions you finish stay here too."));
        layout->addWidget(card);
        layout->addStretch();
        window.resize(900, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto *detail = child<QLabel>(card, "emptyStateDetail");
        QCOMPARE(detail->width(), EmptyStateCard::maximumDetailWidth);
        QVERIFY(detail->height() > detail->fontMetrics().height() * 3 / 2); // wrapped
        const int left = detail->mapTo(card, QPoint(0, 0)).x();
        const int right = card->width() - (left + detail->width());
        QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
        QCOMPARE(detail->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(card->height() >= EmptyStateCard::minimumCardHeight);
        QCOMPARE(card->width(),
                 window.width() - layout->contentsMargins().left() - layout->contentsMargins().right());
        verifyNothingClipped(*card);
        saveScreenshot(window, QStringLiteral("empty-state-card"));
    }

    void sessionRowsLightAndDark()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(28, 28, 28, 28);
        layout->setSpacing(12);
        for (const auto status : {EligibleSession::Status::live, EligibleSession::Status::upcoming,
                                  EligibleSession::Status::completed}) {
            EligibleSession session = sessionOf(status);
            session.heldForPayment = status == EligibleSession::Status::upcoming;
            layout->addWidget(new SessionRowButton(new SessionRow(nullptr, session)));
        }
        window.setFixedWidth(760);
        window.setFixedHeight(window.heightForWidth(760) > 0 ? window.heightForWidth(760)
                                                             : window.sizeHint().height());
        for (const QPalette &palette : {lightPalette(), darkPalette()}) {
            window.setPalette(palette);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            verifyNothingClipped(window);
        }
        // Neither focus nor the pointer marks a card in the pictures.
        window.setFocus();
        QTest::mouseMove(&window, QPoint(2, 2));
        for (const SessionRowButton *button : window.findChildren<SessionRowButton *>()) {
            QTRY_VERIFY(!button->isHovered());
        }
        window.setPalette(lightPalette());
        saveScreenshot(window, QStringLiteral("session-rows-light"));
        window.setPalette(darkPalette());
        saveScreenshot(window, QStringLiteral("session-rows-dark"));
    }
};

QTEST_MAIN(TestDeliveriesViews)
#include "TestDeliveriesViews.moc"
