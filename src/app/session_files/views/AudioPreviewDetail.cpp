/*
 * Builds the lines under the previewing file and redraws them whenever the preview's elapsed time,
 * length, phase or error changes, or the user drags the handle. The slider counts milliseconds.
 * Its seekRequested positions go back to the preview as seconds, and the preview's position comes
 * back to it through follow.
 */
#include "app/session_files/views/AudioPreviewDetail.h"

#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/views/PreviewPositionSlider.h"
#include "app/session_files/views/PreviewTime.h"
#include "app/views/ViewStrings.h"
#include "ui_kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velbrook {

namespace {

constexpr int lineSpacing = 6;
constexpr int timelineSpacing = 10;
// What an arrow key or a wheel step and a page key move, in milliseconds: steps a listener
// hears, where the slider's own steps would be a millisecond.
constexpr int singleStep = 5000;
constexpr int pageStep = 15000;

// The slider counts milliseconds: whole seconds would make it jump a step at a time.
int milliseconds(double seconds)
{
    // Rounds to the nearest millisecond and clamps into the slider's int range: 2.3456 s gives
    // 2346, a negative time gives 0, and anything past about 24.8 days gives INT_MAX.
    return int(std::clamp<long long>(std::llround(seconds * 1000), 0, INT_MAX));
}

} // namespace

AudioPreviewDetail::AudioPreviewDetail(SessionAudioPreview &preview, const QString &name, QWidget *parent)
    : QWidget(parent), m_preview(preview), m_name(name), m_timeline(new QWidget),
      m_elapsed(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_slider(new PreviewPositionSlider),
      m_duration(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_loading(
          PlainText::label(ViewStrings::loadingAudio(), TextStyle::caption, PaletteColor::secondaryText)),
      m_error(PlainText::label(QString(), TextStyle::caption, PaletteColor::warning))
{
    setObjectName(QStringLiteral("audioPreviewDetail"));
    m_timeline->setObjectName(QStringLiteral("audioPreviewTimeline"));
    m_elapsed->setObjectName(QStringLiteral("audioPreviewElapsed"));
    m_slider->setObjectName(QStringLiteral("audioPreviewPosition"));
    m_duration->setObjectName(QStringLiteral("audioPreviewDuration"));
    m_loading->setObjectName(QStringLiteral("audioPreviewLoading"));
    m_error->setObjectName(QStringLiteral("audioPreviewError"));

    QPalette tinted = m_slider->palette();
    // The slider's Highlight role takes the accent in place of the palette's own highlight colour.
    tinted.setColor(QPalette::Highlight, Palette::color(PaletteColor::accent, tinted));
    m_slider->setPalette(tinted);
    m_slider->setSingleStep(singleStep);
    m_slider->setPageStep(pageStep);
    // Right-aligned, so the elapsed time sits against the slider when its label is wider than the
    // text.
    m_elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_elapsed->setFont(Typography::withMonospacedDigits(m_elapsed->font()));
    m_duration->setFont(Typography::withMonospacedDigits(m_duration->font()));
    m_error->setWordWrap(true);
    m_error->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *timeline = new QHBoxLayout(m_timeline);
    timeline->setContentsMargins(0, 0, 0, 0);
    timeline->setSpacing(timelineSpacing);
    timeline->addWidget(m_elapsed);
    timeline->addWidget(m_slider, 1);
    timeline->addWidget(m_duration);
    m_timeline->setMaximumWidth(timelineMaximumWidth);

    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(lineSpacing);
    // No alignment: the timeline takes the row's width up to its maximum, at the left.
    lines->addWidget(m_timeline);
    lines->addWidget(m_loading);
    lines->addWidget(m_error);

    // A position of 12500 ms from the slider becomes a seek to 12.5 s.
    connect(m_slider, &PreviewPositionSlider::seekRequested, this,
            [this](int position) { m_preview.seek(position / 1000.0); });
    // The time beside a handle in the user's hand tells where it is going.
    connect(m_slider, &QAbstractSlider::sliderMoved, this, &AudioPreviewDetail::refresh);
    connect(&m_preview, &SessionAudioPreview::elapsedChanged, this, &AudioPreviewDetail::refresh);
    connect(&m_preview, &SessionAudioPreview::durationChanged, this, &AudioPreviewDetail::refresh);
    connect(&m_preview, &SessionAudioPreview::phaseChanged, this, &AudioPreviewDetail::refresh);
    connect(&m_preview, &SessionAudioPreview::errorMessageChanged, this, &AudioPreviewDetail::refresh);
    // setName also names the slider for assistive tools and runs the first refresh.
    setName(name);
}

void AudioPreviewDetail::setName(const QString &name)
{
    m_name = name;
    m_slider->setAccessibleName(ViewStrings::playbackPosition(name));
    refresh();
}

void AudioPreviewDetail::refresh()
{
    const double duration = m_preview.duration();
    // With no known length (0 or less), the timeline hides and the slider is left untouched.
    m_timeline->setVisible(duration > 0);
    if (duration > 0) {
        // While the user holds the handle the range stays put, so a length update cannot move the
        // handle under their finger.
        if (!m_slider->isSliderDown()) {
            m_slider->setRange(0, milliseconds(duration));
        }
        // Elapsed is capped at the length, so a player that reports a little past the end still
        // sits within the range.
        m_slider->follow(milliseconds(std::min(m_preview.elapsed(), duration)));
        m_elapsed->setText(formatPreviewTime(
            m_slider->showsRequestedPosition() ? m_slider->sliderPosition() / 1000.0 : m_preview.elapsed()));
        m_duration->setText(formatPreviewTime(duration));
        // Both times as wide as the longer one, so the slider holds still while they count.
        const int timeWidth = m_duration->fontMetrics().horizontalAdvance(m_duration->text());
        m_elapsed->setMinimumWidth(timeWidth);
        m_duration->setMinimumWidth(timeWidth);
    }
    m_loading->setVisible(m_preview.phase() == AudioPreviewPhase::loading);
    const std::optional<QString> &error = m_preview.errorMessage();
    m_error->setVisible(error.has_value());
    // Without an error the text is emptied, so a hidden label keeps no stale message.
    m_error->setText(error.value_or(QString()));
}

} // namespace velbrook
