/*
 * Builds the window's top row: the logo, the title over a subtitle, and a close button at the
 * right. showSubtitle runs on file and phase changes and takes its text from the static
 * subtitle(), which depends only on its arguments. showPhase names the close button and enables it
 * by phase. The owner reaches the button through closeButton() to handle its clicks.
 */
#include "share_window/ShareHeader.h"

#include "foundation/base/ByteCountFormatter.h"
#include "share_extension/ShareStrings.h"
#include "share_window/SymbolButton.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/VelbrookLogo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

ShareHeader::ShareHeader(const ShareViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_subtitle(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_close(new SymbolButton(QStringLiteral("xmark.circle.fill"), PaletteColor::tertiaryText, 18))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    row->addWidget(new VelbrookLogo(30));

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title =
        PlainText::label(ShareStrings::windowTitle(), TextStyle::headline, PaletteColor::primaryText);
    titles->addWidget(title);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    titles->addWidget(m_subtitle);
    // Stretch 1 gives the title column the spare width and keeps the close button at the right
    // edge.
    row->addLayout(titles, 1);

    m_close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(m_close);

    connect(&m_model, &ShareViewModel::filesChanged, this, &ShareHeader::showSubtitle);
    // Both slots hang off phaseChanged; they touch different widgets, so their order does not
    // matter.
    connect(&m_model, &ShareViewModel::phaseChanged, this, &ShareHeader::showSubtitle);
    connect(&m_model, &ShareViewModel::phaseChanged, this, &ShareHeader::showPhase);
    showSubtitle();
    showPhase();
}

QString ShareHeader::subtitle(const QList<ValidatedFile> &files, qint64 totalBytes,
                              ShareViewModel::Phase phase)
{
    // With no files the text depends only on the phase: the preparing message while loading, and
    // nothing in any other phase.
    if (files.isEmpty()) {
        return phase == ShareViewModel::Phase::loadingFiles ? ShareStrings::preparingFinderSelection()
                                                            : QString();
    }
    // Example: two files of 4.2 MB in all give fileSummary(2, "4.2 MB").
    return ShareStrings::fileSummary(files.size(), ByteCountFormatter::fileString(totalBytes));
}

void ShareHeader::showSubtitle()
{
    m_subtitle->setText(subtitle(m_model.files(), m_model.totalBytes(), m_model.phase()));
    // An empty subtitle is hidden so the title is not pushed up by a blank line.
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
}

void ShareHeader::showPhase()
{
    using Phase = ShareViewModel::Phase;
    // Once the job is queued, closing no longer cancels anything: the word says so.
    const QString name = m_model.phase() == Phase::queued ? ShareStrings::close() : ShareStrings::cancel();
    // The tooltip carries the same word as the accessible name, so both describe the button alike.
    m_close->setAccessibleName(name);
    m_close->setToolTip(name);
    // Staging must not be cut short half-way.
    m_close->setEnabled(m_model.phase() != Phase::queuing);
}

} // namespace velbrook
