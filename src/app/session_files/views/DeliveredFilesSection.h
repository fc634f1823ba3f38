#pragma once

#include "app/session_files/views/SessionFileRow.h"
#include "app/views/KeyedRows.h"
#include "foundation/api/SessionFile.h"
#include "foundation/api/SessionFilesResponse.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace velbrook {

class SessionAudioPreview;
class SurfaceCard;
class SymbolLabel;

// What was already delivered to the session: the heading with the time of the last check,
// the banner saying whether the artist can reach the files, and a row per file. It keeps
// its rows from one answer to the next, matched by file id.
class DeliveredFilesSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeliveredFilesSection)

public:
    using Actions = SessionFileRow::Actions;

    // `preview` must outlive the section.
    DeliveredFilesSection(SessionAudioPreview &preview, Actions actions, QWidget *parent = nullptr);

    void present(const SessionFilesResponse &response, bool isLoading,
                 const std::optional<QString> &deletingFileID);
    // In the order shown.
    QList<SessionFileRow *> rows() const { return m_rows.rows(); }

    // "Refreshing…" while loading, else "Checked " and the time when checkedAt parses.
    static std::optional<QString> statusText(const QString &checkedAt, bool isLoading,
                                             const QLocale &locale = QLocale());

private:
    SessionAudioPreview &m_preview;
    Actions m_actions;
    QLabel *m_status;
    QWidget *m_banner;
    SymbolLabel *m_bannerSymbol;
    QLabel *m_bannerText;
    SurfaceCard *m_empty;
    SurfaceCard *m_list;
    KeyedRows<QString, SessionFileRow> m_rows;
};

} // namespace velbrook
