#pragma once

#include "app/session_files/views/SessionPrepRow.h"
#include "app/views/KeyedRows.h"
#include "foundation/api/SessionPrepItem.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace velbrook {

class SessionAudioPreview;
class SurfaceCard;

// What the artist shared for the session: the heading, then a row per item, or a card
// saying that the service sent no prep or that nothing was shared. It keeps its rows from
// one answer to the next, matched by item id.
class SessionPrepSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionPrepSection)

public:
    using Actions = SessionPrepRow::Actions;

    // `preview` must outlive the section.
    SessionPrepSection(SessionAudioPreview &preview, Actions actions, QWidget *parent = nullptr);

    // No list: the service sent none.
    void present(const std::optional<QList<SessionPrepItem>> &prep,
                 const std::optional<qint64> &downloadingPrepID);
    // In the order shown.
    QList<SessionPrepRow *> rows() const { return m_rows.rows(); }

private:
    SessionAudioPreview &m_preview;
    Actions m_actions;
    SurfaceCard *m_unavailable;
    QLabel *m_unavailableText;
    SurfaceCard *m_list;
    KeyedRows<qint64, SessionPrepRow> m_rows;
};

} // namespace velbrook
