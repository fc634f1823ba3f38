#include "platform/UserActivityFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>

namespace velbrook {

UserActivityFilter::UserActivityFilter(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

UserActivityFilter::~UserActivityFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool UserActivityFilter::eventFilter(QObject *watched, QEvent *event)
{
    bool matches = false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::Wheel:
        matches = true;
        break;
    case QEvent::MouseButtonPress: {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        matches = button == Qt::LeftButton || button == Qt::RightButton;
        break;
    }
    default:
        break;
    }
    // One input event passes the application filter once per receiver it is delivered
    // or propagated to (window, widget, parents): report it once.
    if (matches && !m_reportedThisTurn) {
        m_reportedThisTurn = true;
        QTimer::singleShot(0, this, [this] { m_reportedThisTurn = false; });
        emit userActivity();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velbrook
