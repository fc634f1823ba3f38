#include "app/session_files/views/FileDialogSavePanel.h"

#include <QFileDialog>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <utility>

namespace velbrook {

// Shared by the dialog's connections and the waiting coroutine, so whichever ends the
// choice first (an answer, or the dialog going with its window) ends it once.
struct FileDialogSavePanel::Choice {
    bool ended = false;
    std::optional<QUrl> url;
    std::coroutine_handle<> waiter;

    void end()
    {
        if (ended) {
            return;
        }
        ended = true;
        if (std::coroutine_handle<> handle = std::exchange(waiter, {})) {
            // Not from inside the dialog's own finished(), nor inside a cancel() whose
            // caller may be on its way out.
            QTimer::singleShot(0, [handle] { handle.resume(); });
        }
    }
};

struct FileDialogSavePanel::Awaiter {
    std::shared_ptr<Choice> choice;

    bool await_ready() const noexcept { return choice->ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { choice->waiter = handle; }
    void await_resume() const noexcept {}
};

FileDialogSavePanel::~FileDialogSavePanel()
{
    cancel();
}

QCoro::Task<std::optional<QUrl>> FileDialogSavePanel::choose(Settings settings, QWidget *window)
{
    auto *dialog = new QFileDialog(window, settings.title, settings.directory);
    dialog->setObjectName(QStringLiteral("savePanel"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (settings.nameFilter) {
        dialog->setNameFilter(*settings.nameFilter);
    }
    if (settings.defaultSuffix) {
        dialog->setDefaultSuffix(*settings.defaultSuffix);
    }
    dialog->selectFile(settings.fileName);

    auto choice = std::make_shared<Choice>();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, choice](int result) {
        const QList<QUrl> chosen = dialog->selectedUrls();
        if (!choice->ended && result == QDialog::Accepted && !chosen.isEmpty() &&
            chosen.first().isLocalFile()) {
            choice->url = chosen.first();
        }
        dialog->deleteLater();
        choice->end();
    });
    // A window that closes for good takes its dialogs with it, unanswered.
    QObject::connect(dialog, &QObject::destroyed, [choice] { choice->end(); });
    m_dialog = dialog;
    dialog->open();

    // Named: g++ 12 may destroy a temporary awaiter twice, and this one holds a shared pointer.
    Awaiter waiting{choice};
    co_await waiting;
    std::optional<QUrl> url = choice->url;
    co_return url;
}

void FileDialogSavePanel::cancel()
{
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->reject();
    }
}

} // namespace velbrook
