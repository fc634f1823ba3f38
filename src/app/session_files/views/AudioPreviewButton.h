#pragma once

#include <QPushButton>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;

namespace velbrook {

class ActivitySpinner;
class SessionAudioPreview;
class SymbolLabel;

// The Play, Pause or Cancel button of one file's audio preview. Its face follows the
// screen's preview: a spinner and Cancel while this file loads, Pause while it plays, Play
// otherwise (also for every other file). A click starts the row's toggle and leaves it
// running; the button never disables itself, so a second click is a second toggle, which
// the preview sorts out.
class AudioPreviewButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioPreviewButton)

public:
    using Toggle = std::function<QCoro::Task<>()>;

    static constexpr int iconSide = 12;
    static constexpr int minimumWidth = 65;
    static constexpr int minimumHeight = 24;

    // `preview` must outlive the button; `toggle` awaits the preview's toggle for this file.
    AudioPreviewButton(SessionAudioPreview &preview, const QString &fileID, const QString &name,
                       Toggle toggle, QWidget *parent = nullptr);

    QString fileID() const { return m_fileID; }
    QString name() const { return m_name; }
    void setName(const QString &name);

    bool isLoading() const;
    bool isPlaying() const;
    // "Cancel", "Pause" or "Play".
    QString actionWord() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void refresh();

    SessionAudioPreview &m_preview;
    QString m_fileID;
    QString m_name;
    Toggle m_toggle;
    ActivitySpinner *m_spinner;
    SymbolLabel *m_symbol;
    QLabel *m_word;
};

} // namespace velbrook
