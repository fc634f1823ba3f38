#pragma once

#include "share_extension/ShareViewModel.h"

#include <QWidget>

class QLabel;

namespace velbrook {

class SymbolButton;

// The window's top row: the logo, "Send to Velbrook", what was shared (how many files
// and their size) and the close button.
class ShareHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareHeader)

public:
    explicit ShareHeader(const ShareViewModel &model, QWidget *parent = nullptr);

    SymbolButton *closeButton() const { return m_close; }

    // "Preparing Finder selection" while the files are read, then "2 files · 4.2 MB";
    // nothing once reading them failed: no selection is being prepared any more.
    static QString subtitle(const QList<ValidatedFile> &files, qint64 totalBytes,
                            ShareViewModel::Phase phase);

private:
    void showSubtitle();
    void showPhase();

    const ShareViewModel &m_model;
    QLabel *m_subtitle;
    SymbolButton *m_close;
};

} // namespace velbrook
