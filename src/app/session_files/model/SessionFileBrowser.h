#pragma once

#include "foundation/api/SessionFile.h"
#include "foundation/api/SessionFilesDestination.h"
#include "foundation/api/SessionFilesResponse.h"
#include "foundation/base/CancellationToken.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace velbrook {

class SessionFilesDeleting;
class SessionFilesLoading;

// The model behind one session files screen, on the main thread: loads the session's
// files and prep, keeps the last good answer, deletes one delivered file at a time and
// then reloads. Every load, deletion and reset takes a new generation; an operation
// applies its result only while the generation is still the one it took, so an answer
// that arrives after the screen moved on changes nothing. No operation throws.
//
// The clients passed to load and deleteFile must outlive the operation.
class SessionFileBrowser : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<velbrook::SessionFilesResponse> response READ response NOTIFY responseChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> deletingFileID READ deletingFileID NOTIFY deletingFileIDChanged)
    Q_PROPERTY(std::optional<QString> deletionError READ deletionError WRITE setDeletionError NOTIFY
                   deletionErrorChanged)

public:
    explicit SessionFileBrowser(QObject *parent = nullptr);

    // The last answer accepted for destination(); its session is destination()'s booking.
    const std::optional<SessionFilesResponse> &response() const { return m_response; }
    // A load runs and is still the current operation.
    bool isLoading() const { return m_isLoading; }
    // Why the last load failed; never present together with a response.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // The delivered file whose deletion runs; no load starts meanwhile.
    const std::optional<QString> &deletingFileID() const { return m_deletingFileID; }
    // Why the last deletion failed; the screen clears it when the user dismisses it.
    const std::optional<QString> &deletionError() const { return m_deletionError; }
    void setDeletionError(std::optional<QString> message);

    // The session response() belongs to; set by every load that starts.
    const std::optional<SessionFilesDestination> &destination() const { return m_destination; }
    qint64 generation() const { return m_generation; }

    // Does nothing while a deletion runs (it reloads when it ends). Another destination
    // empties response() at once; the same one keeps it on screen until the answer
    // comes. A cancelled load applies nothing and only clears isLoading when current.
    QCoro::Task<> load(QString accountID, qint64 bookingID, SessionFilesLoading &client,
                       std::shared_ptr<CancellationToken> cancellation = nullptr);
    // Deletes a file of the loaded response of this destination, then reloads through
    // `reloading`. A failure shows in deletionError only after that reload has ended.
    QCoro::Task<> deleteFile(SessionFile file, QString accountID, qint64 bookingID, SessionFilesDeleting &client,
                             SessionFilesLoading &reloading);
    // Empty again; every running operation's result becomes void.
    void reset();

signals:
    void responseChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void deletingFileIDChanged();
    void deletionErrorChanged();

private:
    void setResponse(std::optional<SessionFilesResponse> response);
    void setIsLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);
    void setDeletingFileID(std::optional<QString> fileID);

    std::optional<SessionFilesResponse> m_response;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_deletingFileID;
    std::optional<QString> m_deletionError;
    std::optional<SessionFilesDestination> m_destination;
    qint64 m_generation = 0;
};

} // namespace velbrook
