#include "app/views/sheets/ModalSheet.h"

#include <QEvent>
#include <QLayout>
#include <QLineEdit>

namespace velbrook {

ModalSheet::ModalSheet(int width, QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    // finished, not hide: a minimised window hides its sheet, which must keep its state.
    connect(this, &QDialog::finished, this, &ModalSheet::finish);
}

void ModalSheet::open()
{
    if (m_gone) {
        return;
    }
    if (!m_presented) {
        m_presented = true;
        emit presented();
    }
    QDialog::open();
}

void ModalSheet::closeByCode()
{
    if (m_gone) {
        return;
    }
    m_closingByCode = true;
    reject();
}

bool ModalSheet::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // Something shown or hidden inside (a banner, the code field) asks for a new layout.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        fitHeight();
    }
    if (event->type() == QEvent::Show && !m_focused) {
        m_focused = true;
        focusFirstEmptyField();
    }
    return handled;
}

void ModalSheet::fitHeight()
{
    QLayout *content = layout();
    if (!content) {
        return;
    }
    // Wrapped text grows downwards: the height is the one the fixed width needs.
    const int height = content->hasHeightForWidth() ? content->totalHeightForWidth(width())
                                                    : content->totalSizeHint().height();
    if (height != minimumHeight() || height != maximumHeight()) {
        setFixedHeight(height);
    }
}

void ModalSheet::focusFirstEmptyField()
{
    for (QWidget *widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        auto *field = qobject_cast<QLineEdit *>(widget);
        if (field && isAncestorOf(field) && field->isVisible() && field->isEnabled() && field->text().isEmpty()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ModalSheet::finish()
{
    if (m_gone) {
        return;
    }
    m_gone = true;
    if (m_presented) {
        emit gone(!m_closingByCode);
    }
}

} // namespace velbrook
