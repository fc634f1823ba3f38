#pragma once

#include <QDialog>

namespace velbrook {

// A window-modal sheet, shown with open() (never exec()) and closed once. It tells the
// two ways it can go away apart: by the user (Cancel, Escape, the window's close button,
// or a finished action), and by code (its presenter replacing or withdrawing it); only
// the first runs the dismissal the presenter asked for. Close a shown sheet before
// deleting it: destruction alone tells nobody that it went away.
//
// It opens with the keyboard in its first empty text field, in tab order, so typing
// straight away goes where it is meant to.
class ModalSheet : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModalSheet)

public:
    // The sheet keeps `width`; its height follows its content.
    explicit ModalSheet(int width, QWidget *parent = nullptr);

    // Shows the sheet; presented() at the first call only.
    void open() override;
    // Closes the sheet without the user's dismissal.
    void closeByCode();

    bool wasPresented() const { return m_presented; }
    // Once gone, a sheet stays gone: a late result of an action started in it must not
    // act for it any more.
    bool isGone() const { return m_gone; }

signals:
    void presented();
    // Once, when the sheet goes away; `byUser` false for closeByCode().
    void gone(bool byUser);

protected:
    bool event(QEvent *event) override;

private:
    // The height the content needs at the sheet's width.
    void fitHeight();
    void focusFirstEmptyField();
    void finish();

    bool m_presented = false;
    bool m_gone = false;
    bool m_closingByCode = false;
    bool m_focused = false;
};

} // namespace velbrook
