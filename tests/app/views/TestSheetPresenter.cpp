/*
 * Checks how SheetPresenter shows one modal sheet at a time per window, keyed by a string. Later
 * requests wait their turn, and a request for the key already on screen keeps the shown sheet. A
 * later request replaces the waiting one with the same key, and withdraw closes or drops by key.
 * Each request's factory runs only when its sheet is about to be shown, and Requests records those
 * runs so the tests can tell which sheets were actually built. The last test checks ModalSheet
 * itself: it reports presented and gone once each, and the first close decides the gone flag.
 */
#include "app/views/sheets/ModalSheet.h"
#include "app/views/sheets/SheetPresenter.h"

#include <QSignalSpy>
#include <QTest>

using namespace velbrook;

namespace {

// Counts the sheets a request builds, each named after its request.
struct Requests {
    // Gains the name each time a factory runs, so its length counts the sheets really built rather
    // than the requests made.
    QStringList built;

    SheetPresenter::Factory sheet(const QString &name)
    {
        return [this, name](QWidget *window) {
            built.append(name);
            auto *made = new ModalSheet(300, window);
            // The object name lets a test tell which of several same-key factories built the sheet
            // on screen.
            made->setObjectName(name);
            return made;
        };
    }
};

} // namespace

class TestSheetPresenter : public QObject {
    Q_OBJECT

private slots:
    // Each row sets what the waiting request's predicate answers when the presenter is about to
    // show its sheet.
    void aWaitingSheetIsShownOnlyIfStillWanted_data()
    {
        QTest::addColumn<bool>("stillWanted");
        QTest::newRow("still wanted") << true;
        QTest::newRow("no longer wanted") << false;
    }

    void aWaitingSheetIsShownOnlyIfStillWanted()
    {
        QFETCH(bool, stillWanted);
        QWidget window;
        SheetPresenter presenter(window);
        Requests requests;
        presenter.present(QStringLiteral("first"), requests.sheet(QStringLiteral("first")));
        presenter.present(QStringLiteral("second"), requests.sheet(QStringLiteral("second")),
                          [stillWanted] { return stillWanted; });
        QCOMPARE(presenter.currentKey(), QStringLiteral("first"));
        QVERIFY(presenter.isWaiting(QStringLiteral("second")));

        // Closing the first sheet lets the presenter turn to the waiting request; the QTRY checks
        // below give it the event loop to do so.
        presenter.currentSheet()->reject();

        QTRY_VERIFY(!presenter.isWaiting(QStringLiteral("second")));
        QCOMPARE(presenter.currentKey(), stillWanted ? QStringLiteral("second") : QString());
        // When the predicate says no, the second factory never runs, so only the first sheet was
        // built.
        QCOMPARE(requests.built.size(), stillWanted ? 2 : 1);
    }

    void aRequestForTheSheetOnScreenKeepsIt()
    {
        QWidget window;
        SheetPresenter presenter(window);
        Requests requests;
        presenter.present(QStringLiteral("sign-in:engineer"), requests.sheet(QStringLiteral("one")));
        ModalSheet *shown = presenter.currentSheet();

        // Same key as the shown sheet, so this factory is ignored and the sheet stays up.
        presenter.present(QStringLiteral("sign-in:engineer"), requests.sheet(QStringLiteral("two")));

        QCOMPARE(presenter.currentSheet(), shown);
        QCOMPARE(requests.built, QStringList{QStringLiteral("one")});
        QVERIFY(shown->isVisible());
    }

    void aLaterRequestReplacesTheWaitingOneOfItsKey()
    {
        QWidget window;
        SheetPresenter presenter(window);
        Requests requests;
        presenter.present(QStringLiteral("code"), requests.sheet(QStringLiteral("code")));
        presenter.present(QStringLiteral("unlock:a"), requests.sheet(QStringLiteral("older")));
        // Replaces the "older" request waiting under "unlock:a", so only "newer" gets built once
        // "code" closes.
        presenter.present(QStringLiteral("unlock:a"), requests.sheet(QStringLiteral("newer")));

        presenter.currentSheet()->reject();

        QTRY_COMPARE(presenter.currentKey(), QStringLiteral("unlock:a"));
        QCOMPARE(presenter.currentSheet()->objectName(), QStringLiteral("newer"));
    }

    void withdrawingClosesByCodeAndDropsWaitingRequests()
    {
        QWidget window;
        SheetPresenter presenter(window);
        Requests requests;
        QSignalSpy gone(&presenter, &SheetPresenter::sheetGone);
        presenter.present(QStringLiteral("sign-in:engineer"), requests.sheet(QStringLiteral("shown")));
        presenter.present(QStringLiteral("code"), requests.sheet(QStringLiteral("waiting")));
        // QPointer turns null when the presenter deletes the sheet, so the test can observe the
        // deletion without a dangling pointer.
        QPointer<ModalSheet> shown = presenter.currentSheet();
        QSignalSpy shownGone(shown.data(), &ModalSheet::gone);

        // Dropping the waiting "code" request first means nothing is queued to follow once the
        // shown sheet is withdrawn.
        presenter.withdraw(QStringLiteral("code"));
        presenter.withdraw(QStringLiteral("sign-in:engineer"));

        QCOMPARE(shownGone.count(), 1);
        // The gone flag is false for a close by code, where the reject in the last test gives
        // true.
        QCOMPARE(shownGone.constFirst().constFirst().toBool(), false);
        QCOMPARE(gone.count(), 1);
        QCOMPARE(gone.constFirst().at(1).toBool(), false);
        QVERIFY(shown->isGone());
        QVERIFY(!shown->isVisible());
        QCOMPARE(presenter.currentKey(), QString());
        // The sheet is deleted once its close has run its course, and nothing follows it.
        QTRY_VERIFY(shown.isNull());
        QCOMPARE(requests.built, QStringList{QStringLiteral("shown")});
    }

    // Open, hide and open again present the sheet once. After the reject, closeByCode, accept and
    // open change nothing, so the reject's flag is the one reported.
    void aSheetGoesOnceWhateverClosesIt()
    {
        QWidget window;
        ModalSheet sheet(300, &window);
        QSignalSpy presented(&sheet, &ModalSheet::presented);
        QSignalSpy gone(&sheet, &ModalSheet::gone);
        sheet.open();
        sheet.hide();
        sheet.open();
        QCOMPARE(presented.count(), 1);
        QCOMPARE(gone.count(), 0);

        sheet.reject();
        sheet.closeByCode();
        sheet.accept();
        sheet.open();

        QCOMPARE(gone.count(), 1);
        QCOMPARE(gone.constFirst().constFirst().toBool(), true);
        QVERIFY(!sheet.isVisible());
    }
};

QTEST_MAIN(TestSheetPresenter)
#include "TestSheetPresenter.moc"
