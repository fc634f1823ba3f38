/*
 * Draws one file's preview button from the shared preview's file ID and phase, and redraws
 * whenever either changes. Each click runs the row's toggle without awaiting it. The face is a
 * spinner or a play/pause symbol plus the action word. The size hint is fixed to the widest word,
 * so changing the face never resizes the row.
 */
#include "app/session_files/views/AudioPreviewButton.h"

#include "app/session_files/model/SessionAudioPreview.h"
#include "app/views/ViewStrings.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"
#include "ui_kit/Typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velbrook {

namespace {

constexpr int spacing = 7;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 3;

// Takes the toggle by value, so the coroutine frame owns its own copy while it awaits.
QCoro::Task<> runDetached(AudioPreviewButton::Toggle toggle)
{
    try {
        QCoro::Task<> running = toggle();
        co_await running;
    } catch (...) {
        // The preview shows its own failures; nothing may escape a task that nobody awaits.
    }
}

} // namespace

AudioPreviewButton::AudioPreviewButton(SessionAudioPreview &preview, const QString &fileID,
                                       const QString &name, Toggle toggle, QWidget *parent)
    : QPushButton(parent), m_preview(preview), m_fileID(fileID), m_name(name), m_toggle(std::move(toggle)),
      m_spinner(new ActivitySpinner(iconSide)),
      m_symbol(new SymbolLabel(QStringLiteral("play.fill"), PaletteColor::accent, iconSide)),
      m_word(PlainText::label(QString(), TextStyle::callout, PaletteColor::accent))
{
    setObjectName(QStringLiteral("audioPreviewButton"));
    m_spinner->setObjectName(QStringLiteral("audioPreviewSpinner"));
    m_symbol->setObjectName(QStringLiteral("audioPreviewSymbol"));
    m_word->setObjectName(QStringLiteral("audioPreviewWord"));
    m_word->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    // Inside a button a label would take the button's text colour, not its tint.
    m_word->setForegroundRole(QPalette::WindowText);
    // The face is drawn by the children; the clicks belong to the button.
    for (QWidget *child : std::initializer_list<QWidget *>{m_spinner, m_symbol, m_word}) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    layout->setSpacing(spacing);
    // The two stretches keep the face centred when the minimum width is wider than its contents.
    layout->addStretch();
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_word, 0, Qt::AlignVCenter);
    layout->addStretch();
    // Fixed both ways, so layouts give the button exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The returned task is dropped, so the click does not wait for the toggle; runDetached
    // swallows any failure.
    connect(this, &QPushButton::clicked, this, [this] { runDetached(m_toggle); });
    connect(&m_preview, &SessionAudioPreview::fileIDChanged, this, &AudioPreviewButton::refresh);
    connect(&m_preview, &SessionAudioPreview::phaseChanged, this, &AudioPreviewButton::refresh);
    refresh();
}

void AudioPreviewButton::setName(const QString &name)
{
    m_name = name;
    refresh();
}

bool AudioPreviewButton::isLoading() const
{
    // Both checks need the preview to be on this file, so a loading or playing preview of another
    // file leaves this button on Play.
    return m_preview.fileID() == m_fileID && m_preview.phase() == AudioPreviewPhase::loading;
}

bool AudioPreviewButton::isPlaying() const
{
    return m_preview.fileID() == m_fileID && m_preview.phase() == AudioPreviewPhase::playing;
}

QString AudioPreviewButton::actionWord() const
{
    if (isLoading()) {
        return ViewStrings::cancel();
    }
    return isPlaying() ? ViewStrings::pause() : ViewStrings::play();
}

void AudioPreviewButton::refresh()
{
    const bool loading = isLoading();
    m_spinner->setVisible(loading);
    m_symbol->setVisible(!loading);
    m_symbol->setName(isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    const QString word = actionWord();
    m_word->setText(word);
    // One sentence naming both the action and the file serves as tool tip and accessible name, so
    // the buttons of two rows can be told apart.
    const QString described = ViewStrings::previewAction(word, m_name);
    PlainText::setToolTip(*this, described);
    setAccessibleName(described);
}

QSize AudioPreviewButton::sizeHint() const
{
    // As wide as the widest face, so a row does not shift when the word changes.
    const QFontMetrics metrics(m_word->font());
    int widest = 0;
    for (const QString &word : {ViewStrings::play(), ViewStrings::pause(), ViewStrings::cancel()}) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    // Only one icon counts, since the spinner and the symbol are never shown together. With a
    // widest word of 40 px: 20 + 12 + 7 + 40 = 79 wide.
    const int width = 2 * horizontalPadding + iconSide + spacing + widest;
    const int height = 2 * verticalPadding + std::max(iconSide, metrics.height());
    // The minimums win for short text: a widest word of 20 px gives 59, so the button is 65 wide;
    // a 16 px font gives 6 + 16 = 22, so it is 24 high.
    return {std::max(width, minimumWidth), std::max(height, minimumHeight)};
}

} // namespace velbrook
