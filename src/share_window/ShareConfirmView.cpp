/*
 * Builds the confirm step and keeps it in step with the model: a step header, the destination
 * receipt, an error banner, a card that lists the files under their total size, and the
 * payment-hold notice. Model signals drive three slots. Account or session changes call
 * showDestination, file changes call showFiles, and error changes call showError. showFiles also
 * calls showDestination, because the receipt shows the file count. File rows are kept in a hash by
 * file id, reused and moved in place across updates, and deleted once their file is gone.
 */
#include "share_window/ShareConfirmView.h"

#include "foundation/base/ByteCountFormatter.h"
#include "share_extension/ShareStrings.h"
#include "share_window/DestinationReceipt.h"
#include "share_window/PageScroller.h"
#include "share_window/ShareFileRow.h"
#include "share_window/ShareHoldNotice.h"
#include "share_window/ShareStepHeader.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace velbrook {

// The model is held by reference and must outlive the view; m_total starts empty and gets its text
// from showFiles.
ShareConfirmView::ShareConfirmView(const ShareViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_receipt(new DestinationReceipt), m_banner(new ErrorBanner),
      m_fileCard(new SurfaceCard(16)),
      m_total(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_rows(new QVBoxLayout), m_hold(new ShareHoldNotice)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 14, 20, 14);
    stack->setSpacing(12);
    stack->addWidget(new ShareStepHeader(QStringLiteral("3"), ShareStrings::confirmTitle(),
                                         ShareStrings::confirmDetail()));
    m_receipt->setObjectName(QStringLiteral("receipt"));
    stack->addWidget(m_receipt);
    stack->addWidget(m_banner);

    m_fileCard->setObjectName(QStringLiteral("fileCard"));
    m_fileCard->contentLayout()->setSpacing(8);
    auto *heading = new QHBoxLayout;
    QLabel *files =
        PlainText::label(ShareStrings::filesHeading(), TextStyle::caption2, PaletteColor::secondaryText);
    QFont spaced = Typography::font(TextStyle::caption2, QFont::Bold);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    files->setFont(spaced);
    heading->addWidget(files);
    heading->addStretch(1);
    m_total->setObjectName(QStringLiteral("totalBytes"));
    // Monospaced digits give every digit the same width, so the heading keeps its layout as the
    // total changes.
    m_total->setFont(Typography::withMonospacedDigits(m_total->font()));
    heading->addWidget(m_total);
    m_fileCard->contentLayout()->addLayout(heading);
    // Only the files scroll: the receipt above and the payment hold below stay in view.
    auto *rows = new QWidget;
    rows->setLayout(m_rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    // The stretch goes in first and rows are always inserted before it, so positions 0 to n-1 are
    // rows and the stretch stays last; showFiles relies on this when it compares a row's layout
    // index with its file index.
    m_rows->addStretch(1);
    m_fileList = new PageScroller(rows);
    m_fileList->setObjectName(QStringLiteral("fileList"));
    // A row built with no file only serves to measure the height of one row.
    m_fileList->setPreferredHeight(ShareFileRow().sizeHint().height());
    m_fileCard->contentLayout()->addWidget(m_fileList, 1);
    // The card grows with the files up to the room there is, and no further (showFiles).
    stack->addWidget(m_fileCard, 1);

    m_hold->setObjectName(QStringLiteral("holdNotice"));
    stack->addWidget(m_hold);
    stack->addStretch(0);

    // Both destination signals share one slot, which redraws from both values at once, so the
    // order in which they arrive does not matter.
    connect(&m_model, &ShareViewModel::selectedAccountChanged, this, &ShareConfirmView::showDestination);
    connect(&m_model, &ShareViewModel::selectedSessionChanged, this, &ShareConfirmView::showDestination);
    connect(&m_model, &ShareViewModel::filesChanged, this, &ShareConfirmView::showFiles);
    connect(&m_model, &ShareViewModel::errorMessageChanged, this, &ShareConfirmView::showError);
    // The constructor never calls showDestination itself: showFiles ends with it, so this one call
    // also sets the receipt, card and hold visibility.
    showFiles();
    showError();
}

void ShareConfirmView::showDestination()
{
    const std::optional<StoredAccount> &account = m_model.selectedAccount();
    const std::optional<EligibleSession> &session = m_model.selectedSession();
    // Until both an account and a session are chosen, the receipt, the file card and the hold
    // notice are all hidden.
    const bool complete = account && session;
    m_receipt->setVisible(complete);
    m_fileCard->setVisible(complete);
    // The && stops before session is dereferenced whenever either value is missing.
    m_hold->setVisible(complete && session->heldForPayment);
    if (complete) {
        m_receipt->setContent(account->displayName, session->artistName,
                              formattedSessionDate(session->sessionDate), m_model.files().size());
    }
}

void ShareConfirmView::showFiles()
{
    const QList<ValidatedFile> &files = m_model.files();
    // Ids of the current files; any row whose id is not in this set afterwards is stale.
    QSet<QUuid> listed;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const ValidatedFile &file = files[index];
        // value() gives nullptr for an id with no row yet, which is the cue to create one.
        ShareFileRow *row = m_rowsByID.value(file.id);
        if (!row) {
            row = new ShareFileRow;
            m_rowsByID.insert(file.id, row);
        }
        // A new row has index -1 and is always inserted; an existing row moves only when out of
        // place, e.g. a row at 2 whose file is now first is taken out and put back at 0.
        if (m_rows->indexOf(row) != index) {
            m_rows->removeWidget(row);
            m_rows->insertWidget(int(index), row);
        }
        row->setFile(file);
        listed.insert(file.id);
    }
    // Erasing through the iterator keeps the walk valid; deleting a row widget also removes it
    // from m_rows.
    for (auto it = m_rowsByID.begin(); it != m_rowsByID.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_rowsByID.erase(it);
    }
    // The list may grow to its rows' natural height but never below its own minimum; e.g. rows
    // wanting 66 with a minimum of 40 give a maximum of 66.
    m_fileList->setMaximumHeight(std::max(m_rows->sizeHint().height(), m_fileList->minimumHeight()));
    // The heading's labels set no maximum height, so the card's layout alone leaves the card
    // unbounded: a short list's card would take all the room and spread its rows apart.
    m_fileCard->setMaximumHeight(m_fileCard->sizeHint().height() - m_fileList->sizeHint().height() +
                                 m_fileList->maximumHeight());
    m_total->setText(ByteCountFormatter::fileString(m_model.totalBytes()));
    showDestination();
}

void ShareConfirmView::showError()
{
    // With no error the banner gets an empty message and is hidden, so it takes no room.
    m_banner->setMessage(m_model.errorMessage().value_or(QString()));
    m_banner->setVisible(m_model.errorMessage().has_value());
}

} // namespace velbrook
