#include "app/views/studio/StudioDeviceView.h"

#include "app/model/AppModel.h"
#include "app/views/RunDetached.h"
#include "app/views/ScreenFrame.h"
#include "app/views/ScreenHost.h"
#include "app/views/ViewStrings.h"
#include "app/views/studio/EnrolledStudioSection.h"
#include "app/views/studio/StudioSetupSection.h"
#include "ui_kit/Palette.h"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

StudioDeviceView::StudioDeviceView(AppModel &model, ScreenHost &host, AvatarPictureLoader *pictures,
                                   QWidget *parent)
    : QWidget(parent), m_model(model), m_host(host), m_setup(new StudioSetupSection),
      m_enrolled(new EnrolledStudioSection(pictures))
{
    setObjectName(QStringLiteral("studioDeviceView"));
    setWindowTitle(ViewStrings::studioTitle());

    QVBoxLayout *column = ScreenFrame::install(this, QStringLiteral("studioScroll"), maximumContentWidth);
    column->setSpacing(24);
    column->addWidget(m_setup);
    column->addWidget(m_enrolled);
    column->addStretch();

    connect(m_setup, &StudioSetupSection::useRequested, this, &StudioDeviceView::enroll);
    connect(m_setup, &StudioSetupSection::ownerSignInRequested, this,
            [this] { m_host.requestSignIn(SignInIntent::studioOwner()); });
    connect(m_enrolled, &EnrolledStudioSection::refreshRequested, this,
            [this] { runDetached(m_model.refreshStudioRoster()); });
    connect(m_enrolled, &EnrolledStudioSection::addRequested, this, [this](const EngineerIdentity &engineer) {
        m_host.requestSignIn(SignInIntent::rosterEngineer(engineer));
    });
    connect(m_enrolled, &EnrolledStudioSection::removeRequested, this, &StudioDeviceView::confirmRemoval);

    for (auto changed : {&AppModel::stateChanged, &AppModel::isLoadingChanged}) {
        connect(&m_model, changed, this, &StudioDeviceView::refresh);
    }
    refresh();
}

QMessageBox *StudioDeviceView::removalConfirmation() const
{
    return m_confirmation;
}

void StudioDeviceView::refresh()
{
    const CompanionState &state = m_model.state();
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
        if (account.id == ownerAccountID) {
            runDetached(m_model.enrollStudio(account, studioID));
            return;
        }
    }
}

void StudioDeviceView::confirmRemoval()
{
    if (m_confirmation) {
        return;
    }
    auto *confirmation = new QMessageBox(this);
    confirmation->setObjectName(QStringLiteral("removalConfirmation"));
    confirmation->setAttribute(Qt::WA_DeleteOnClose);
    confirmation->setWindowModality(Qt::WindowModal);
    confirmation->setIcon(QMessageBox::Warning);
    confirmation->setTextFormat(Qt::PlainText);
    confirmation->setWindowTitle(ViewStrings::studioTitle());
    confirmation->setText(ViewStrings::confirmRemovalTitle());
    confirmation->setInformativeText(ViewStrings::confirmRemovalMessage());
    QPushButton *remove =
        confirmation->addButton(ViewStrings::removeStudioEnrollment(), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmRemoval"));
    QPalette destructive;
    destructive.setColor(QPalette::ButtonText, Palette::color(PaletteColor::danger, destructive));
    remove->setPalette(destructive);
    QPushButton *cancel = confirmation->addButton(ViewStrings::cancel(), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelRemoval"));
    // Return and Escape both keep the setup: removing takes a deliberate click.
    confirmation->setDefaultButton(cancel);
    confirmation->setEscapeButton(cancel);
    connect(confirmation, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *clicked) {
        if (clicked == remove) {
            unlockOwnerForRemoval();
        }
    });
    m_confirmation = confirmation;
    confirmation->open();
}

void StudioDeviceView::unlockOwnerForRemoval()
{
    const std::optional<EnrolledStudio> &enrollment = m_model.state().enrolledStudio;
    if (!enrollment) {
        return;
    }
    std::optional<StoredAccount> owner;
    for (const StoredAccount &account : m_model.state().accounts) {
        if (account.id == enrollment->ownerAccountID) {
            owner = account;
            break;
        }
    }
    m_ownerToUnlock = owner;
    if (!owner) {
        return;
    }
    const quint64 request = ++m_unlockRequest;
    const QPointer<StudioDeviceView> self(this);
    m_host.requestUnlock(
        *owner,
        [self, request] {
            // Only for the sheet still open: one closed first (Cancel, replaced) removes
            // nothing, even when its unlock goes through afterwards.
            if (self && self->m_unlockRequest == request && self->m_ownerToUnlock) {
                runDetached(self->m_model.removeStudioEnrollment());
            }
        },
        [self, request] {
            if (self && self->m_unlockRequest == request) {
                self->m_ownerToUnlock.reset();
            }
        });
}

} // namespace velbrook
