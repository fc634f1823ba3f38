/*
 * Builds a sign-in button from child widgets in a horizontal layout: a mark chosen by provider,
 * the title (which takes the spare width) and a trailing open-in-app symbol. The children ignore
 * the mouse, so presses reach the QPushButton itself. The size hints take the layout's width and
 * at least 34 px of height. title() supplies both the visible label and the accessible name.
 */
#include "share_window/ProviderButton.h"

#include "share_extension/ShareStrings.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace velbrook {

namespace {
constexpr int buttonHeight = 34;
// Google's own blue for its mark.
const QColor googleBlue(0x42, 0x85, 0xf5);
} // namespace

ProviderButton::ProviderButton(OAuthProvider provider, QWidget *parent)
    : QPushButton(parent), m_provider(provider)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(9);
    QWidget *mark = nullptr;
    // Any provider other than OAuthProvider::google gets the apple.logo symbol.
    if (provider == OAuthProvider::google) {
        QLabel *letter = PlainText::label(QStringLiteral("G"));
        QFont font = letter->font();
        font.setPixelSize(15);
        font.setWeight(QFont::Bold);
        letter->setFont(font);
        // Inside a button a label draws with the button's text role.
        QPalette colors = letter->palette();
        // Both roles are set, so the letter stays blue whether it is drawn with the window text
        // role or the button text role.
        colors.setColor(QPalette::WindowText, googleBlue);
        colors.setColor(QPalette::ButtonText, googleBlue);
        letter->setPalette(colors);
        letter->setObjectName(QStringLiteral("googleMark"));
        mark = letter;
    } else {
        mark = new SymbolLabel(QStringLiteral("apple.logo"), PaletteColor::primaryText, 15);
    }
    row->addWidget(mark);
    QLabel *text = PlainText::label(title(provider), TextStyle::callout, PaletteColor::primaryText);
    text->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    row->addWidget(text, 1);
    row->addWidget(new SymbolLabel(QStringLiteral("arrow.up.forward.app"), PaletteColor::tertiaryText, 13));
    // The label is drawn by the children; clicks on them still press the button.
    for (QWidget *child : findChildren<QWidget *>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setAccessibleName(title(provider));
    // The object names let each provider's button be found by name.
    setObjectName(provider == OAuthProvider::google ? QStringLiteral("googleButton")
                                                    : QStringLiteral("appleButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ProviderButton::title(OAuthProvider provider)
{
    return ShareStrings::continueWith(provider == OAuthProvider::google ? ShareStrings::google()
                                                                        : ShareStrings::apple());
}

QSize ProviderButton::sizeHint() const
{
    // The height never drops below buttonHeight: a layout asking for 20 px gets 34, and one asking
    // for 40 gets 40.
    return {layout()->sizeHint().width(), std::max(buttonHeight, layout()->sizeHint().height())};
}

QSize ProviderButton::minimumSizeHint() const
{
    // Making the minimum equal to the preferred size stops the layout from squeezing the button
    // below its content.
    return sizeHint();
}

} // namespace velbrook
