/*
 * Builds a full-width card: a symbol and title on one line, a wrapped detail beneath, and a
 * left-aligned prominent button whose click is passed on as triggered. setContent updates the
 * existing widgets instead of rebuilding them, touching each only when its text differs, so the
 * button and its focus survive a change.
 */
#include "app/views/components/PromptCard.h"

#include "ui_kit/PlainText.h"
#include "ui_kit/ProminentButton.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

PromptCard::PromptCard(const QString &symbol, const QString &title, const QString &detail,
                       const QString &action, QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolLabel(symbol, PaletteColor::primaryText, 16)),
      m_title(PlainText::label(title, TextStyle::headline, PaletteColor::primaryText)),
      m_detail(PlainText::label(detail, TextStyle::body, PaletteColor::secondaryText)),
      m_button(new ProminentButton(PlainText::escapedForAction(action))), m_actionText(action)
{
    // The Maximum vertical policy keeps the card at its content height instead of stretching to
    // fill the screen.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_title->setObjectName(QStringLiteral("promptTitle"));
    m_title->setWordWrap(true);
    m_detail->setObjectName(QStringLiteral("promptDetail"));
    m_detail->setWordWrap(true);
    m_button->setObjectName(QStringLiteral("promptButton"));

    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    titleLine->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // Stretch 1 gives the title all the width beside the symbol, so a long title wraps there.
    titleLine->addWidget(m_title, 1);

    auto *card = new SurfaceCard(20);
    QVBoxLayout *content = card->contentLayout();
    content->setSpacing(14);
    content->addLayout(titleLine);
    content->addWidget(m_detail);
    content->addWidget(m_button, 0, Qt::AlignLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    // A signal-to-signal connection: triggered fires once for each click.
    connect(m_button, &QPushButton::clicked, this, &PromptCard::triggered);
    setAccessibleName(title);
}

void PromptCard::setContent(const QString &symbol, const QString &title, const QString &detail,
                            const QString &action)
{
    // The symbol is set on every call, without a comparison.
    m_symbol->setName(symbol);
    if (m_title->text() != title) {
        m_title->setText(title);
        // As in the constructor, the accessible name tracks the title, and only a changed title
        // resets it.
        setAccessibleName(title);
    }
    if (m_detail->text() != detail) {
        m_detail->setText(detail);
    }
    if (m_actionText != action) {
        m_actionText = action;
        // The action is escaped again only when the raw text differs, so passing the same action
        // twice leaves the button title alone.
        m_button->setTitle(PlainText::escapedForAction(action));
    }
}

QString PromptCard::symbol() const
{
    return m_symbol->name();
}

QString PromptCard::title() const
{
    return m_title->text();
}

QString PromptCard::detail() const
{
    return m_detail->text();
}

QPushButton *PromptCard::button() const
{
    return m_button;
}

} // namespace velbrook
