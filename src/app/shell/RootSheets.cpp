/*
 * Keeps the window's sheets in step with AppModel through one SheetPresenter. Each sheet is given
 * to the presenter as a key, a factory that builds it on a window, and a predicate that says
 * whether it is still wanted. Keys join a prefix and an id, so each sign-in intent, unlock account
 * and removal account gets its own sheet. sync handles the sheets that follow model state, sign-in
 * and code. unlockEngineer and requestAccountRemoval are called directly and record their account
 * in a member that the predicates check. Each clear-on-close handler resets its state only while
 * that state still names the same id, so a closing sheet never cancels a newer request.
 */
#include "app/shell/RootSheets.h"

#include "app/model/AppModel.h"
#include "app/shell/AccountRemovalSheet.h"
#include "app/views/sheets/MfaVerificationSheet.h"
#include "app/views/sheets/SheetPresenter.h"
#include "app/views/sheets/SignInSheet.h"
#include "app/views/sheets/UnlockAccountSheet.h"

namespace velbrook {

RootSheets::RootSheets(AppModel &model, SheetPresenter &presenter, UrlOpener &browser,
                       AvatarPictureLoader &pictures, QObject *parent)
    : QObject(parent), m_model(model), m_presenter(presenter), m_browser(browser), m_pictures(pictures)
{}

QString RootSheets::signInKey(const QString &intentID)
{
    return QStringLiteral("sign-in:") + intentID;
}

QString RootSheets::unlockKey(const QString &accountID)
{
    return QStringLiteral("unlock:") + accountID;
}

QString RootSheets::removalKey(const QString &accountID)
{
    return QStringLiteral("remove:") + accountID;
}

QString RootSheets::codeKey()
{
    return QStringLiteral("code");
}

void RootSheets::sync()
{
    syncSignIn();
    syncCode();
}

void RootSheets::syncSignIn()
{
    const std::optional<SignInIntent> intent = m_model.requestedSignInIntent();
    // With no intent the wanted key is empty, so any earlier sign-in sheet is withdrawn below.
    const QString wanted = intent ? signInKey(intent->id()) : QString();
    if (!m_signInKey.isEmpty() && m_signInKey != wanted) {
        // Withdrawn first, so that the sheet of the new intent follows in the same step.
        m_presenter.withdraw(m_signInKey);
    }
    // The key is recorded even when empty, so the next sync finds nothing to withdraw.
    m_signInKey = wanted;
    if (!intent) {
        return;
    }
    const QString id = intent->id();
    m_presenter.present(
        wanted,
        [this, intent = *intent](QWidget *window) {
            const QString shownID = intent.id();
            // Bound to this sheet's intent: closing it never clears a newer request.
            auto dismiss = [this, shownID] {
                if (m_model.requestedSignInIntent() && m_model.requestedSignInIntent()->id() == shownID) {
                    m_model.setRequestedSignInIntent(std::nullopt);
                }
            };
            return new SignInSheet(m_model, intent, m_browser, dismiss, window);
        },
        [this, id] {
            // The sheet stays wanted only while the model still asks for this same intent id.
            return m_model.requestedSignInIntent() && m_model.requestedSignInIntent()->id() == id;
        });
}

bool RootSheets::wantsCodeSheet() const
{
    // The code sheet is wanted only while a code is required and no authentication sheet is open
    // to ask for it.
    return m_model.requiresMfa() && !m_model.authenticationSheetOpen();
}

void RootSheets::syncCode()
{
    if (!wantsCodeSheet()) {
        // This withdraw is issued on every sync where no code is wanted, whether or not a code
        // sheet is up.
        m_presenter.withdraw(codeKey());
        return;
    }
    m_presenter.present(
        codeKey(), [this](QWidget *window) { return new MfaVerificationSheet(m_model, window); },
        [this] { return wantsCodeSheet(); });
}

void RootSheets::unlockEngineer(const StoredAccount &account)
{
    // Another account's unlock sheet is withdrawn before this one is presented. The same account
    // is simply presented again under the same key.
    if (m_unlockAccount && m_unlockAccount->id != account.id) {
        m_presenter.withdraw(unlockKey(m_unlockAccount->id));
    }
    m_unlockAccount = account;
    const QString id = account.id;
    m_presenter.present(
        unlockKey(id),
        [this, account](QWidget *window) {
            auto dismiss = [this, id = account.id] {
                if (m_unlockAccount && m_unlockAccount->id == id) {
                    m_unlockAccount.reset();
                }
            };
            return new UnlockAccountSheet(m_model, account, m_browser, &m_pictures, {}, dismiss, window);
        },
        [this, id] { return m_unlockAccount && m_unlockAccount->id == id; });
}

void RootSheets::requestAccountRemoval(const StoredAccount &account)
{
    // This replaces any pending removal. An earlier removal sheet's predicate turns false, because
    // this member now names a different id.
    m_accountPendingRemoval = account;
    const QString id = account.id;
    m_presenter.present(
        removalKey(id),
        [this, account](QWidget *window) {
            auto *sheet = new AccountRemovalSheet(
                account,
                [this](const StoredAccount &removed) {
                    // Not awaited: the sheet closes at once, a refusal shows in the banner.
                    m_model.removeAccount(removed);
                },
                window);
            // The pending removal is cleared when the sheet is gone, whether it was confirmed or
            // cancelled, and only if no newer request has replaced it.
            connect(sheet, &ModalSheet::gone, this, [this, id = account.id] {
                if (m_accountPendingRemoval && m_accountPendingRemoval->id == id) {
                    m_accountPendingRemoval.reset();
                }
            });
            return sheet;
        },
        [this, id] { return m_accountPendingRemoval && m_accountPendingRemoval->id == id; });
}

} // namespace velbrook
