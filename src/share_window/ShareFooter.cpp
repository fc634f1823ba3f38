/*
 * Builds the window's bottom row: a privacy note, Back, Change Engineer, a stretch, then the send
 * button at the right. Clicks on the three buttons are re-emitted as signals for the owner.
 * showPhase runs on each phaseChanged and picks what shows: Back and Send on confirm, Change
 * Engineer on chooseSession, and the note in every other phase. sendButton() exposes the send
 * button to the owner.
 */
#include "share_window/ShareFooter.h"

#include "share_extension/ShareStrings.h"
#include "share_window/SharePrimaryButton.h"
#include "ui_kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace velbrook {

ShareFooter::ShareFooter(const ShareViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_note(PlainText::label(ShareStrings::privacyNote(), TextStyle::caption, PaletteColor::secondaryText)),
      m_back(new QPushButton(ShareStrings::back())),
      m_changeEngineer(new QPushButton(ShareStrings::changeEngineer())),
      m_send(new SharePrimaryButton(ShareStrings::sendToSession()))
{
    m_note->setObjectName(QStringLiteral("privacyNote"));
    m_back->setObjectName(QStringLiteral("backButton"));
    m_changeEngineer->setObjectName(QStringLiteral("changeEngineerButton"));
    m_send->setObjectName(QStringLiteral("sendButton"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(m_note);
    row->addWidget(m_back);
    row->addWidget(m_changeEngineer);
    // The stretch pushes the send button to the right edge, whatever shows to its left.
    row->addStretch(1);
    row->addWidget(m_send);
    // The row keeps its height whichever of its controls show.
    setMinimumHeight(row->contentsMargins().top() + row->contentsMargins().bottom() +
                     std::max(m_back->sizeHint().height(), m_send->sizeHint().height()));

    connect(m_back, &QPushButton::clicked, this, &ShareFooter::backRequested);
    connect(m_changeEngineer, &QPushButton::clicked, this, &ShareFooter::changeEngineerRequested);
    connect(m_send, &QPushButton::clicked, this, &ShareFooter::sendRequested);
    connect(&m_model, &ShareViewModel::phaseChanged, this, &ShareFooter::showPhase);
    // Called once here so the row shows the right controls before the first phase change.
    showPhase();
}

void ShareFooter::showPhase()
{
    using Phase = ShareViewModel::Phase;
    const Phase phase = m_model.phase();
    m_back->setVisible(phase == Phase::confirm);
    m_send->setVisible(phase == Phase::confirm);
    m_changeEngineer->setVisible(phase == Phase::chooseSession);
    // Each phase shows exactly one of these groups, the note in any phase other than confirm and
    // chooseSession.
    m_note->setVisible(phase != Phase::confirm && phase != Phase::chooseSession);
}

} // namespace velbrook
