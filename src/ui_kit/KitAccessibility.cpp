#include "ui_kit/KitAccessibility.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace velbrook {

namespace {

// Kept out of the screen reader's way: shown to it as not showing, with nothing to say.
class DecorationAccessible final : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel *>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

// Asked with the most derived class's name first, so these names are ours before Qt's
// own factory is asked about their base classes.
QAccessibleInterface *kitInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("velbrook::AccountAvatar") ||
        className == QLatin1String("velbrook::VelbrookLogo")) {
        return new DecorationAccessible(static_cast<QWidget *>(object));
    }
    if (className == QLatin1String("velbrook::HeadingLabel")) {
        return new HeadingAccessible(static_cast<QLabel *>(object));
    }
    return nullptr;
}

} // namespace

void KitAccessibility::install()
{
    static const bool installed = (QAccessible::installFactory(kitInterface), true);
    Q_UNUSED(installed);
}

} // namespace velbrook
