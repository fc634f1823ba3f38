#pragma once

#include "foundation/state/StoredAccount.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QMessageBox;

namespace velbrook {

class AppModel;
class AvatarPictureLoader;
class EnrolledStudioSection;
class ScreenHost;
class StudioSetupSection;

// The Studio Mac screen: enrols this computer for a Studio its owner stored here, shows
// the enrolled Studio's roster, and removes the enrolment once the owner has unlocked.
// Everything it shows is the model's; the owner test belongs to the model too.
class StudioDeviceView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioDeviceView)

public:
    static constexpr int maximumContentWidth = 900;

    // `model` and `host` must outlive the view; without `pictures` Engineers show as initials.
    StudioDeviceView(AppModel &model, ScreenHost &host, AvatarPictureLoader *pictures,
                     QWidget *parent = nullptr);

    StudioSetupSection *setupSection() const { return m_setup; }
    EnrolledStudioSection *enrolledSection() const { return m_enrolled; }
    // While the removal waits for the user's answer.
    QMessageBox *removalConfirmation() const;
    // The owner whose unlock sheet is asked for, until it has gone.
    const std::optional<StoredAccount> &ownerToUnlock() const { return m_ownerToUnlock; }

private:
    void refresh();
    void enroll(const QString &ownerAccountID, qint64 studioID);
    void confirmRemoval();
    void unlockOwnerForRemoval();

    AppModel &m_model;
    ScreenHost &m_host;
    StudioSetupSection *m_setup;
    EnrolledStudioSection *m_enrolled;
    QPointer<QMessageBox> m_confirmation;
    std::optional<StoredAccount> m_ownerToUnlock;
    // Tells the unlock asked for now from earlier ones whose sheets have gone: their late
    // answers must remove nothing.
    quint64 m_unlockRequest = 0;
};

} // namespace velbrook
