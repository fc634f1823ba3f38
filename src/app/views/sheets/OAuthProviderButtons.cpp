/*
 * Builds one button per provider from allOAuthProviders(), each holding its own icon, title and
 * hidden spinner in a layout, and keeps them in a map keyed by provider. A click emits
 * providerChosen with that button's provider. setActiveProvider rewrites every title and spinner
 * from one optional provider, while setButtonsDisabled greys all the buttons alike. The accessible
 * name is set once at creation and never rewritten.
 */
#include "app/views/sheets/OAuthProviderButtons.h"

#include "app/views/sheets/SheetStrings.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {
constexpr int buttonHeight = 34;
constexpr int iconSide = 18;

// Apple gets a symbol drawn at 17 pixels, one under the 18-pixel square the letter fills; any
// other provider gets the bold letter.
QWidget *providerIcon(OAuthProvider provider)
{
    if (provider == OAuthProvider::apple) {
        return new SymbolLabel(QStringLiteral("apple.logo"), PaletteColor::primaryText, iconSide - 1);
    }
    // The brand's "G" is a letter, not a drawing of ours: drawn in its blue.
    auto *letter = PlainText::label(QStringLiteral("G"));
    QFont font = Typography::font(TextStyle::body, QFont::Bold);
    font.setPixelSize(16);
    letter->setFont(font);
    // On a button a label draws with the button's text role.
    letter->setForegroundRole(QPalette::WindowText);
    QPalette palette = letter->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.26f, 0.52f, 0.96f));
    letter->setPalette(palette);
    letter->setAlignment(Qt::AlignCenter);
    letter->setFixedSize(iconSide, iconSide);
    return letter;
}
} // namespace

OAuthProviderButtons::OAuthProviderButtons(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The layout follows allOAuthProviders() order, while later loops go in the QMap's key order.
    for (const OAuthProvider provider : allOAuthProviders()) {
        const ProviderButton made = makeButton(provider);
        m_buttons.insert(provider, made);
        layout->addWidget(made.button);
    }
}

OAuthProviderButtons::ProviderButton OAuthProviderButtons::makeButton(OAuthProvider provider)
{
    ProviderButton made;
    made.button = new QPushButton;
    made.button->setObjectName(QStringLiteral("continueWith") + providerName(provider));
    made.button->setAccessibleName(SheetStrings::continueWith(providerName(provider)));
    made.button->setAutoDefault(false);
    made.button->setMinimumHeight(buttonHeight);
    made.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The provider is captured by value, so each button reports its own provider.
    connect(made.button, &QPushButton::clicked, this, [this, provider] { emit providerChosen(provider); });

    made.title = PlainText::label(SheetStrings::continueWith(providerName(provider)));
    made.title->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    made.spinner = new ActivitySpinner(14);
    made.spinner->hide();

    // The label is the button's own children: clicks must still land on the button.
    QWidget *icon = providerIcon(provider);
    for (QWidget *child : {icon, static_cast<QWidget *>(made.title), static_cast<QWidget *>(made.spinner)}) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto *content = new QHBoxLayout(made.button);
    content->setContentsMargins(12, 0, 12, 0);
    content->setSpacing(10);
    content->addStretch(1);
    content->addWidget(icon);
    content->addWidget(made.title);
    content->addWidget(made.spinner);
    content->addStretch(1);
    // A hidden spinner is left out of the layout's size hint, so its width and the 10 pixels of
    // spacing beside it are added here, keeping room for when it shows.
    made.button->setMinimumWidth(content->sizeHint().width() + made.spinner->sizeHint().width() + 10);
    return made;
}

void OAuthProviderButtons::setActiveProvider(std::optional<OAuthProvider> provider)
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        // An empty optional equals no key, so std::nullopt puts every button back to its "continue
        // with" title with no spinner.
        const bool connecting = provider == it.key();
        const QString name = providerName(it.key());
        it->title->setText(connecting ? SheetStrings::connectingTo(name) : SheetStrings::continueWith(name));
        it->spinner->setVisible(connecting);
    }
}

void OAuthProviderButtons::setButtonsDisabled(bool disabled)
{
    for (const ProviderButton &made : std::as_const(m_buttons)) {
        made.button->setDisabled(disabled);
    }
}

QPushButton *OAuthProviderButtons::button(OAuthProvider provider) const
{
    // A provider the constructor did not add yields a default ProviderButton, so a null button.
    return m_buttons.value(provider).button;
}

QString OAuthProviderButtons::title(OAuthProvider provider) const
{
    return m_buttons.value(provider).title->text();
}

QString OAuthProviderButtons::providerName(OAuthProvider provider)
{
    // Any provider other than google is named as Apple.
    return provider == OAuthProvider::google ? SheetStrings::google() : SheetStrings::apple();
}

} // namespace velbrook
