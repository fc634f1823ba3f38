#pragma once

#include "foundation/state/StoredAccount.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velbrook {

class AppModel;
class AvatarPictureLoader;
class SheetPresenter;
class UrlOpener;

// The sheets of the main window, through its one presenter: the sign-in the model asks
// for (one sheet per intent), the unlock of an account (one sheet per account), the
// stand-alone code sheet while a code is wanted and no sign-in or unlock sheet can take
// it, and the confirmation before an account is removed.
class RootSheets final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootSheets)

public:
    // Everything must outlive this object.
    RootSheets(AppModel &model, SheetPresenter &presenter, UrlOpener &browser, AvatarPictureLoader &pictures,
               QObject *parent = nullptr);

    // Brings the model's sheets on screen in line with the model. The root view calls it
    // once the model's changes of one turn of the event loop are all in, so a value that
    // passes through for an instant (the code flag while a sheet closes) opens nothing.
    void sync();

    const std::optional<StoredAccount> &unlockAccount() const { return m_unlockAccount; }
    void unlockEngineer(const StoredAccount &account);
    const std::optional<StoredAccount> &accountPendingRemoval() const { return m_accountPendingRemoval; }
    void requestAccountRemoval(const StoredAccount &account);

    static QString signInKey(const QString &intentID);
    static QString unlockKey(const QString &accountID);
    static QString removalKey(const QString &accountID);
    static QString codeKey();

private:
    void syncSignIn();
    void syncCode();
    bool wantsCodeSheet() const;

    AppModel &m_model;
    SheetPresenter &m_presenter;
    UrlOpener &m_browser;
    AvatarPictureLoader &m_pictures;
    std::optional<StoredAccount> m_unlockAccount;
    std::optional<StoredAccount> m_accountPendingRemoval;
    // The sign-in sheet asked of the presenter last, shown or waiting.
    QString m_signInKey;
};

} // namespace velbrook
