#pragma once

#include "app/session_files/views/SavePanel.h"

#include <QFileDialog>
#include <QPointer>

namespace velbrook {

// The save panel of the desktop: a file dialog in save mode, opened with open() and
// awaited until it finishes; it asks before it replaces a file.
class FileDialogSavePanel final : public SavePanel {
public:
    FileDialogSavePanel() = default;
    ~FileDialogSavePanel() override;
    Q_DISABLE_COPY_MOVE(FileDialogSavePanel)

    QCoro::Task<std::optional<QUrl>> choose(Settings settings, QWidget *window) override;
    void cancel() override;

    // The dialog while it is open.
    QFileDialog *dialog() const { return m_dialog; }

private:
    struct Choice;
    struct Awaiter;

    QPointer<QFileDialog> m_dialog;
};

} // namespace velbrook
