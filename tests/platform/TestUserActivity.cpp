/*
 * Checks that a UserActivityFilter, created without being installed on the widgets here, reports
 * key presses, wheel turns and left or right presses through its userActivity signal. It also
 * checks that it ignores middle presses, key releases and mouse moves, and that it lets every
 * event reach its target and propagate as usual. A spy counts the signals, and a data table pairs
 * each kind of input with the expected count and with whether the parent widget also sees the
 * event.
 */
#include "platform/UserActivityFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

using namespace velbrook;

namespace {
// Records what reaches it and leaves every event unaccepted, so it propagates to the parent.
class RecordingWidget : public QWidget {
public:
    explicit RecordingWidget(QWidget *parent = nullptr) : QWidget(parent) {}
    QList<QEvent::Type> received;

protected:
    bool event(QEvent *event) override
    {
        received.append(event->type());
        event->ignore();
        return false;
    }
};

// One value per data row; Q_DECLARE_METATYPE below lets QTest::addColumn and QFETCH carry it.
enum class Input { keyPress, keyRelease, wheel, leftPress, rightPress, middlePress, mouseMove };

// The event is built on the heap, so the test can still read its type after sending it. No
// enumerator reaches the final nullptr.
std::unique_ptr<QEvent> makeEvent(Input input)
{
    const QPointF at(5, 5);
    switch (input) {
    case Input::keyPress:
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    case Input::keyRelease:
        return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier,
                                           QStringLiteral("a"));
    case Input::wheel:
        // An angle delta of (0, 120) is one wheel notch; the pixel delta stays empty.
        return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                             Qt::NoScrollPhase, false);
    case Input::leftPress:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                                             Qt::NoModifier);
    case Input::rightPress:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::RightButton,
                                             Qt::RightButton, Qt::NoModifier);
    case Input::middlePress:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::MiddleButton,
                                             Qt::MiddleButton, Qt::NoModifier);
    case Input::mouseMove:
        return std::make_unique<QMouseEvent>(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton,
                                             Qt::NoModifier);
    }
    return nullptr;
}
} // namespace

Q_DECLARE_METATYPE(Input)

class TestUserActivity : public QObject {
    Q_OBJECT

private slots:
    void reportsDeliberateInputOnceAndPassesItOn_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<int>("reports");
        // Whether Qt hands the unaccepted event on to the parent, so the filter sees it twice.
        QTest::addColumn<bool>("propagates");
        QTest::newRow("key press") << Input::keyPress << 1 << true;
        QTest::newRow("wheel") << Input::wheel << 1 << false;
        QTest::newRow("left press") << Input::leftPress << 1 << true;
        QTest::newRow("right press") << Input::rightPress << 1 << true;
        // Middle presses are expected to pass through without counting as activity.
        QTest::newRow("middle press") << Input::middlePress << 0 << true;
        QTest::newRow("key release") << Input::keyRelease << 0 << true;
        QTest::newRow("mouse move") << Input::mouseMove << 0 << false;
    }
    void reportsDeliberateInputOnceAndPassesItOn()
    {
        QFETCH(Input, input);
        QFETCH(int, reports);
        QFETCH(bool, propagates);
        RecordingWidget parent;
        auto *child = new RecordingWidget(&parent);
        // The mouse-move row expects the child to receive a move with no button held, and tracking
        // is on for that case.
        child->setMouseTracking(true);
        UserActivityFilter filter;
        QSignalSpy activity(&filter, &UserActivityFilter::userActivity);

        const std::unique_ptr<QEvent> event = makeEvent(input);
        // sendEvent delivers synchronously, so the spy already holds its count on the next line.
        QApplication::sendEvent(child, event.get());
        // One report per event, even in rows where the event also propagates to the parent and the
        // filter meets it a second time.
        QCOMPARE(activity.size(), reports);
        QVERIFY(child->received.contains(event->type()));
        QCOMPARE(parent.received.contains(event->type()), propagates);
    }

    void eachLaterInputCountsAgain()
    {
        // The widget is never shown, and key clicks still count as activity.
        QWidget target;
        UserActivityFilter filter;
        QSignalSpy activity(&filter, &UserActivityFilter::userActivity);
        for (int i = 0; i < 3; ++i) {
            // keyClick sends a press and a release, and only the press counts, so three clicks
            // give three reports.
            QTest::keyClick(&target, Qt::Key_A);
            QCoreApplication::processEvents();
        }
        QCOMPARE(activity.size(), 3);
    }
};

QTEST_MAIN(TestUserActivity)
#include "TestUserActivity.moc"
