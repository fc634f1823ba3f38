#include "app/session_files/model/SessionFileBrowser.h"

#include "app/session_files/model/SessionFilesDeleting.h"
#include "app/session_files/model/SessionFilesLoading.h"
#include "foundation/base/ErrorDescription.h"
#include "foundation/base/VelbrookError.h"

#include <QPointer>

#include <algorithm>

namespace velbrook {

namespace {
const QString sessionChangedText =
    QStringLiteral("The session changed while its files were loading. Please refresh.");
// What failures without words of their own show, and those whose words name only their
// kind (a cancelled wait): the user learns more from these.
const QString loadFallbackText =
    QStringLiteral("Session files couldn’t be loaded. Check your connection and try again.");
const QString deleteFallbackText =
    QStringLiteral("The file couldn’t be deleted. Check your connection and try again.");
} // namespace

SessionFileBrowser::SessionFileBrowser(QObject *parent) : QObject(parent) {}

// Views re-render on every signal: tell only of real changes.

void SessionFileBrowser::setResponse(std::optional<SessionFilesResponse> response)
{
    if (m_response == response) {
        return;
    }
    m_response = std::move(response);
    emit responseChanged();
}

void SessionFileBrowser::setIsLoading(bool loading)
{
    if (m_isLoading == loading) {
        return;
    }
    m_isLoading = loading;
    emit isLoadingChanged();
}

void SessionFileBrowser::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message) {
        return;
    }
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void SessionFileBrowser::setDeletingFileID(std::optional<QString> fileID)
{
    if (m_deletingFileID == fileID) {
        return;
    }
    m_deletingFileID = std::move(fileID);
    emit deletingFileIDChanged();
}

void SessionFileBrowser::setDeletionError(std::optional<QString> message)
{
    if (m_deletionError == message) {
        return;
    }
    m_deletionError = std::move(message);
    emit deletionErrorChanged();
}

QCoro::Task<> SessionFileBrowser::load(QString accountID, qint64 bookingID, SessionFilesLoading &client,
                                       std::shared_ptr<CancellationToken> cancellation)
{
    if (m_deletingFileID) {
        co_return;
    }
    const qint64 token = ++m_generation;
    const SessionFilesDestination requested{accountID, bookingID};
    // Another session's files are never shown while this one loads; a refresh of the
    // same session keeps its files on screen.
    if (m_destination != requested) {
        setResponse(std::nullopt);
    }
    m_destination = requested;
    setIsLoading(true);
    setErrorMessage(std::nullopt);

    const QPointer<SessionFileBrowser> self(this);
    std::optional<SessionFilesResponse> loaded;
    std::exception_ptr failure;
    try {
        QCoro::Task<SessionFilesResponse> request = client.sessionFiles(accountID, bookingID);
        loaded = co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const bool applies = m_generation == token && !(cancellation && cancellation->isCancelled());
    if (applies) {
        if (loaded && loaded->session.id != bookingID) {
            failure = std::make_exception_ptr(VelbrookError::server(sessionChangedText));
        }
        if (failure) {
            setResponse(std::nullopt);
            setErrorMessage(describe(failure, loadFallbackText, GeneralFailures::fallback));
        } else {
            setResponse(std::move(loaded));
        }
    }
    // Only the current operation may end the spinner: a superseded load would clear it
    // under the one that replaced it.
    if (m_generation == token) {
        setIsLoading(false);
    }
}

QCoro::Task<> SessionFileBrowser::deleteFile(SessionFile file, QString accountID, qint64 bookingID,
                                             SessionFilesDeleting &client, SessionFilesLoading &reloading)
{
    const SessionFilesDestination requested{accountID, bookingID};
    const auto sameFile = [&file](const SessionFile &candidate) { return candidate.id == file.id; };
    if (m_destination != requested || m_deletingFileID || !m_response ||
        std::none_of(m_response->files.cbegin(), m_response->files.cend(), sameFile)) {
        co_return;
    }
    const qint64 token = ++m_generation;
    // A load that was running is superseded: its result will be dropped and it will not
    // clear the flag itself.
    setIsLoading(false);
    setDeletingFileID(file.id);
    setDeletionError(std::nullopt);

    const QPointer<SessionFileBrowser> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> request = client.deleteSessionFile(accountID, bookingID, file.id);
        co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_generation != token || m_destination != requested) {
        co_return;
    }
    if (!failure) {
        if (m_response) {
            SessionFilesResponse remaining = *m_response;
            remaining.files.removeIf(sameFile);
            setResponse(std::move(remaining));
        }
        setDeletingFileID(std::nullopt);
        QCoro::Task<> reload = load(accountID, bookingID, reloading);
        co_await reload;
        co_return;
    }
    // The file stays listed; the reload shows what the service really holds, and the
    // message comes after it so it describes the list the user then sees.
    const QString description = describe(failure, deleteFallbackText, GeneralFailures::fallback);
    setDeletingFileID(std::nullopt);
    QCoro::Task<> reload = load(accountID, bookingID, reloading);
    co_await reload;
    if (self && m_destination == requested) {
        setDeletionError(description);
    }
}

void SessionFileBrowser::reset()
{
    ++m_generation;
    setResponse(std::nullopt);
    m_destination.reset();
    setIsLoading(false);
    setErrorMessage(std::nullopt);
    setDeletingFileID(std::nullopt);
    setDeletionError(std::nullopt);
}

} // namespace velbrook
