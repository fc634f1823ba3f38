#pragma once

#include <QWidget>

class QLabel;

namespace velbrook {

class PreviewPositionSlider;
class SessionAudioPreview;

// The lines under the file that is previewing: the position slider between the two times
// once the length is known, "Loading audio…" while the player waits, and the preview's
// error. The row shows it only under the previewing file; it does not check the file itself.
//
// Only the user's own moves seek: a position update must never turn into a seek of its own.
class AudioPreviewDetail final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioPreviewDetail)

public:
    static constexpr int timelineMaximumWidth = 420;

    // `preview` must outlive the detail.
    AudioPreviewDetail(SessionAudioPreview &preview, const QString &name, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);

private:
    void refresh();

    SessionAudioPreview &m_preview;
    QString m_name;
    QWidget *m_timeline;
    QLabel *m_elapsed;
    PreviewPositionSlider *m_slider;
    QLabel *m_duration;
    QLabel *m_loading;
    QLabel *m_error;
};

} // namespace velbrook
