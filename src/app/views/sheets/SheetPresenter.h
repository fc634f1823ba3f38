#pragma once

#include "app/views/sheets/ModalSheet.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace velbrook {

// Shows one window's sheets one at a time. Each request names its sheet by a key (the
// same sign-in, the same account's unlock); a request for the key on screen keeps that
// sheet, and a request made while another sheet is up waits its turn and is shown only if
// it is still wanted by then.
//
//   presenter.present(QStringLiteral("unlock:") + owner.id,
//                     [&](QWidget *window) { return new UnlockAccountSheet(..., window); },
//                     [this, id = owner.id] { return m_ownerToUnlock == id; });
//   presenter.withdraw(QStringLiteral("unlock:") + owner.id);   // closed by code
class SheetPresenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SheetPresenter)

public:
    using Factory = std::function<ModalSheet *(QWidget *window)>;
    using StillWanted = std::function<bool()>;

    // Sheets are modal to `window`, which must outlive the presenter.
    explicit SheetPresenter(QWidget &window, QObject *parent = nullptr);
    // Closes the sheet on screen by code.
    ~SheetPresenter() override;

    // Shows the sheet now, or once the sheet on screen has gone. A later request for a key
    // that already waits replaces the waiting one.
    void present(const QString &key, Factory make, StillWanted stillWanted = {});
    // Closes the sheet of `key` by code (its dismissal action does not run), or drops its
    // waiting request.
    void withdraw(const QString &key);

    QString currentKey() const;
    ModalSheet *currentSheet() const { return m_current; }
    bool isWaiting(const QString &key) const;

signals:
    void sheetPresented(const QString &key);
    // A sheet went away: closed by the user (Cancel, Escape, a finished action) or by code.
    void sheetGone(const QString &key, bool byUser);

private:
    struct Request {
        QString key;
        Factory make;
        StillWanted stillWanted;
    };

    void show(Request request);
    void showNextWaiting();

    QWidget &m_window;
    QPointer<ModalSheet> m_current;
    QString m_currentKey;
    QList<Request> m_waiting;
    bool m_nextScheduled = false;
};

} // namespace velbrook
