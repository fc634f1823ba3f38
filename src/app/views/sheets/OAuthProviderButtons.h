#pragma once

#include "foundation/api/OAuthProvider.h"

#include <QMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velbrook {

class ActivitySpinner;

// One full-width button per provider, Google then Apple, always both: which providers
// an account used is not ours to guess. The running provider's button says so and spins;
// its accessible name keeps saying what the button does.
class OAuthProviderButtons final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OAuthProviderButtons)

public:
    explicit OAuthProviderButtons(QWidget *parent = nullptr);

    // The connecting state follows this alone; disabling only greys the buttons out.
    void setActiveProvider(std::optional<OAuthProvider> provider);
    void setButtonsDisabled(bool disabled);

    QPushButton *button(OAuthProvider provider) const;
    QString title(OAuthProvider provider) const;

    static QString providerName(OAuthProvider provider);

signals:
    void providerChosen(velbrook::OAuthProvider provider);

private:
    struct ProviderButton {
        QPushButton *button = nullptr;
        QLabel *title = nullptr;
        ActivitySpinner *spinner = nullptr;
    };

    ProviderButton makeButton(OAuthProvider provider);

    QMap<OAuthProvider, ProviderButton> m_buttons;
};

} // namespace velbrook
