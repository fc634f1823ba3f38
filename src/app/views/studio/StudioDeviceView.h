#pragma once

#include "foundation/state/EngineerIdentity.h"
#include "foundation/state/StoredAccount.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velbrook {

class AppModel;
class AvatarPictureLoader;
class EnrolledStudioSection;
class ModalSheet;
class SheetPresenter;
class StudioSetupSection;
class UrlOpener;

// The Studio Mac screen: enrols this computer for a Studio its owner stored here, shows
// the enrolled Studio's roster, and removes the enrolment once the owner has unlocked in
// a sheet of the screen's own. Everything it shows is the model's; so is the owner test.
class StudioDeviceView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioDeviceView)

public:
    static constexpr int maximumContentWidth = 900;

    // What the window does for the screen.
    struct Actions {
        // The sign-in sheet of a Studio owner.
        std::function<void()> addStudioOwner;
        // The sign-in sheet of this Engineer of the roster.
        std::function<void(const EngineerIdentity &)> addRosterEngineer;
    };

    // Builds the owner's unlock sheet for the removal. `onUnlocked` runs after an unlock in
    // it succeeded, `onDismiss` when the user closed it (after `onUnlocked`, or alone).
    using UnlockSheetFactory =
        std::function<ModalSheet *(QWidget *window, const StoredAccount &owner,
                                   std::function<void()> onUnlocked, std::function<void()> onDismiss)>;

    // Everything must outlive the view; without `pictures` Engineers show as initials.
    StudioDeviceView(AppModel &model, SheetPresenter &sheets, UrlOpener &browser,
                     AvatarPictureLoader *pictures, Actions actions, QWidget *parent = nullptr);
    // An unlock sheet of this screen still waiting or on screen goes with it.
    ~StudioDeviceView() override;

    // Tests script the owner's sheet here; the screen builds the real unlock sheet otherwise.
    void setUnlockSheetFactory(UnlockSheetFactory factory);

    StudioSetupSection *setupSection() const { return m_setup; }
    EnrolledStudioSection *enrolledSection() const { return m_enrolled; }
    // The owner whose unlock sheet is asked for, until it has gone.
    const std::optional<StoredAccount> &ownerToUnlock() const { return m_ownerToUnlock; }

    static QString removalKey();
    static QString ownerUnlockKey(const QString &ownerAccountID);

private:
    void refresh();
    void enroll(const QString &ownerAccountID, qint64 studioID);
    void confirmRemoval();
    void unlockOwnerForRemoval();
    void ownerUnlocked(quint64 request);
    void ownerSheetGone(quint64 request);

    AppModel &m_model;
    // Guarded: the window may take its presenter down before its screens.
    QPointer<SheetPresenter> m_sheets;
    Actions m_actions;
    UnlockSheetFactory m_unlockSheet;
    StudioSetupSection *m_setup;
    EnrolledStudioSection *m_enrolled;
    std::optional<StoredAccount> m_ownerToUnlock;
    // Tells the unlock asked for now from earlier ones whose sheets have gone: their late
    // answers must remove nothing.
    quint64 m_unlockRequest = 0;
};

} // namespace velbrook
