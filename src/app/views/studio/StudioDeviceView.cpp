/*
 * Switches between the Studio setup section and the enrolled section according to the model's
 * state, and re-reads that state whenever the state or the loading flag changes. Requests from the
 * sections become model tasks started with runDetached, or calls to the optional callbacks in
 * Actions. Removing an enrolment takes two sheets through the shared SheetPresenter: a
 * confirmation, then an unlock of the Studio owner's stored account. Only a successful unlock from
 * the latest request calls removeStudioEnrollment. m_unlockRequest numbers those requests and
 * m_ownerToUnlock holds the owner being unlocked, so sheets that closed or were replaced do
 * nothing when their callbacks arrive later.
 */
#include "app/views/studio/StudioDeviceView.h"

#include "app/model/AppModel.h"
#include "app/views/RunDetached.h"
#include "app/views/ScreenFrame.h"
#include "app/views/ViewStrings.h"
#include "app/views/sheets/SheetPresenter.h"
#include "app/views/sheets/UnlockAccountSheet.h"
#include "app/views/studio/EnrolledStudioSection.h"
#include "app/views/studio/StudioRemovalSheet.h"
#include "app/views/studio/StudioSetupSection.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velbrook {

StudioDeviceView::StudioDeviceView(AppModel &model, SheetPresenter &sheets, UrlOpener &browser,
                                   AvatarPictureLoader *pictures, Actions actions, QWidget *parent)
    : QWidget(parent), m_model(model), m_sheets(&sheets), m_actions(std::move(actions)),
      m_unlockSheet([&model, &browser, pictures](QWidget *window, const StoredAccount &owner,
                                                 std::function<void()> onUnlocked,
                                                 std::function<void()> onDismiss) {
          return new UnlockAccountSheet(model, owner, browser, pictures, std::move(onUnlocked),
                                        std::move(onDismiss), window);
      }),
      m_setup(new StudioSetupSection), m_enrolled(new EnrolledStudioSection(pictures))
{
    setObjectName(QStringLiteral("studioDeviceView"));
    setWindowTitle(ViewStrings::studioTitle());

    QVBoxLayout *column = ScreenFrame::install(this, QStringLiteral("studioScroll"), maximumContentWidth);
    column->setSpacing(24);
    column->addWidget(m_setup);
    column->addWidget(m_enrolled);
    column->addStretch();

    connect(m_setup, &StudioSetupSection::useRequested, this, &StudioDeviceView::enroll);
    connect(m_setup, &StudioSetupSection::ownerSignInRequested, this, [this] {
        if (const auto add = m_actions.addStudioOwner) {
            add();
        }
    });
    connect(m_enrolled, &EnrolledStudioSection::refreshRequested, this,
            [this] { runDetached(m_model.refreshStudioRoster()); });
    connect(m_enrolled, &EnrolledStudioSection::addRequested, this, [this](const EngineerIdentity &engineer) {
        if (const auto add = m_actions.addRosterEngineer) {
            add(engineer);
        }
    });
    connect(m_enrolled, &EnrolledStudioSection::removeRequested, this, &StudioDeviceView::confirmRemoval);

    // Both state changes and loading changes call refresh; the loading flag is what enables or
    // disables the roster refresh button.
    for (auto changed : {&AppModel::stateChanged, &AppModel::isLoadingChanged}) {
        connect(&m_model, changed, this, &StudioDeviceView::refresh);
    }
    // Called once so the view shows the current state before any change signal arrives.
    refresh();
}

StudioDeviceView::~StudioDeviceView()
{
    // With no presenter there is nothing to withdraw from.
    if (!m_sheets) {
        return;
    }
    // Withdraws this view's sheets, whether shown or still waiting, so none of them opens or stays
    // open after the view is gone.
    m_sheets->withdraw(removalKey());
    if (m_ownerToUnlock) {
        m_sheets->withdraw(ownerUnlockKey(m_ownerToUnlock->id));
    }
}

void StudioDeviceView::setUnlockSheetFactory(UnlockSheetFactory factory)
{
    m_unlockSheet = std::move(factory);
}

QString StudioDeviceView::removalKey()
{
    return QStringLiteral("studio-removal");
}

QString StudioDeviceView::ownerUnlockKey(const QString &ownerAccountID)
{
    // Not the window's own unlock of that account: that one removes nothing.
    return QStringLiteral("studio-removal-unlock:") + ownerAccountID;
}

void StudioDeviceView::refresh()
{
    const CompanionState &state = m_model.state();
    // The setup section shows only without an enrolment, and the enrolled section only with one.
    m_setup->setVisible(!state.enrolledStudio);
    m_enrolled->setVisible(state.enrolledStudio.has_value());
    if (state.enrolledStudio) {
        m_enrolled->present(*state.enrolledStudio, state.accounts, m_model.isLoading());
    } else {
        m_setup->present(state.accounts);
    }
}

void StudioDeviceView::enroll(const QString &ownerAccountID, qint64 studioID)
{
    // The owner as stored now: whether its sign-in is recent enough is the model's to judge.
    for (const StoredAccount &account : m_model.state().accounts) {
        // The first account with that id is used. If no stored account matches, the request is
        // dropped and nothing runs.
        if (account.id == ownerAccountID) {
            runDetached(m_model.enrollStudio(account, studioID));
            return;
        }
    }
}

void StudioDeviceView::confirmRemoval()
{
    if (!m_sheets) {
        return;
    }
    // A guarded pointer, because the factory may run later, when a waiting request gets its turn,
    // and this view may be gone by then; the factory then returns null.
    const QPointer<StudioDeviceView> self(this);
    m_sheets->present(removalKey(), [self](QWidget *window) -> ModalSheet * {
        if (!self) {
            return nullptr;
        }
        return new StudioRemovalSheet(
            [self] {
                if (self) {
                    self->unlockOwnerForRemoval();
                }
            },
            window);
    });
}

void StudioDeviceView::unlockOwnerForRemoval()
{
    const std::optional<EnrolledStudio> &enrollment = m_model.state().enrolledStudio;
    if (!enrollment || !m_sheets) {
        return;
    }
    std::optional<StoredAccount> owner;
    for (const StoredAccount &account : m_model.state().accounts) {
        if (account.id == enrollment->ownerAccountID) {
            owner = account;
            break;
        }
    }
    // A repeated request for the same owner while its sheet is up keeps that sheet instead of
    // opening another.
    if (owner && m_sheets->currentKey() == ownerUnlockKey(owner->id)) {
        return; // the owner's sheet is open already and carries on
    }
    // A request for a different owner, or for no owner at all, first withdraws the earlier owner's
    // sheet so it cannot open later.
    if (m_ownerToUnlock && (!owner || owner->id != m_ownerToUnlock->id)) {
        m_sheets->withdraw(ownerUnlockKey(m_ownerToUnlock->id));
    }
    m_ownerToUnlock = owner;
    if (!owner) {
        return;
    }
    // Each request gets a fresh number that every callback compares. For example, request 3 is
    // replaced by request 4; when sheet 3 later reports gone or unlocked, 3 is not 4, so nothing
    // is reset or removed.
    const quint64 request = ++m_unlockRequest;
    const QPointer<StudioDeviceView> self(this);
    // A copy of the owner as stored now, so the sheet does not depend on the account list changing
    // later.
    const StoredAccount account = *owner;
    const QString key = ownerUnlockKey(account.id);
    m_sheets->present(
        key,
        [self, account, request](QWidget *window) -> ModalSheet * {
            if (!self) {
                return nullptr;
            }
            // Each callback carries the request number and a guarded pointer to this view, because
            // it may fire after a newer request or after this view is destroyed.
            ModalSheet *sheet = self->m_unlockSheet(
                window, account,
                [self, request] {
                    if (self) {
                        self->ownerUnlocked(request);
                    }
                },
                [self, request] {
                    if (self) {
                        self->ownerSheetGone(request);
                    }
                });
            // Closed by code too (withdrawn, replaced): the sheet is gone either way.
            connect(sheet, &ModalSheet::gone, self, [self, request] {
                if (self) {
                    self->ownerSheetGone(request);
                }
            });
            return sheet;
        },
        [self, request] { return self && self->m_unlockRequest == request && self->m_ownerToUnlock; });
}

void StudioDeviceView::ownerUnlocked(quint64 request)
{
    // Only for the sheet still open: one that went first (closed, replaced) removes
    // nothing, even when its unlock goes through afterwards.
    if (request != m_unlockRequest || !m_ownerToUnlock || !m_model.state().enrolledStudio) {
        return;
    }
    // Started detached; the removal task's result is not awaited here.
    runDetached(m_model.removeStudioEnrollment());
}

void StudioDeviceView::ownerSheetGone(quint64 request)
{
    // Only the current request clears the owner, so a late report from a replaced sheet leaves the
    // newer request intact. A sheet can report twice, once through its dismissal callback and once
    // through gone; the second reset has no further effect.
    if (request == m_unlockRequest) {
        m_ownerToUnlock.reset();
    }
}

} // namespace velbrook
