/*
 * Builds one file line for the confirm list: a fixed symbol, the file name taking the spare width,
 * and its formatted size at the right. setFile fills both labels and sets an accessible name from
 * them. name() and size() read the shown text back.
 */
#include "share_window/ShareFileRow.h"

#include "foundation/base/ByteCountFormatter.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/SymbolLabel.h"
#include "ui_kit/Typography.h"

#include <QHBoxLayout>

namespace velbrook {

ShareFileRow::ShareFileRow(QWidget *parent)
    : QWidget(parent), m_name(new ElidedLabel), m_size(new ElidedLabel)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    // The same symbol for every file: these are session files, whatever their type.
    row->addWidget(new SymbolLabel(QStringLiteral("waveform"), PaletteColor::accent, 14));
    m_name->setObjectName(QStringLiteral("fileName"));
    // Stretch 1 gives the name all the spare width, so when space runs short the name is elided
    // and the size is not.
    row->addWidget(m_name, 1);
    m_size->setFont(Typography::withMonospacedDigits(Typography::font(TextStyle::caption)));
    m_size->setColor(PaletteColor::secondaryText);
    // A fixed size policy keeps the size at its full width.
    m_size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_size);
}

void ShareFileRow::setFile(const ValidatedFile &file)
{
    m_name->setText(file.displayName);
    m_size->setText(ByteCountFormatter::fileString(file.size));
    // The size is read back after setText, so the accessible name carries the same formatted text
    // that is shown.
    setAccessibleName(file.displayName + QStringLiteral(", ") + m_size->text());
}

QString ShareFileRow::name() const
{
    return m_name->text();
}

QString ShareFileRow::size() const
{
    return m_size->text();
}

} // namespace velbrook
