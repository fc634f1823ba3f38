/*
 * Keeps the full text apart from what the QLabel shows. On each change of text, size or font,
 * showClamped wraps the full text at the contents width. If it needs too many lines, it shows the
 * longest middle-shortened text that fits instead. heightForWidth counts the same clamped lines,
 * so the layout reserves exactly what is shown.
 */
#include "ui_kit/ClampedLabel.h"

#include "ui_kit/PlainText.h"

#include <QEvent>
#include <QTextLayout>

#include <cmath>

namespace velbrook {

ClampedLabel::ClampedLabel(int maximumLines, QWidget *parent) : QLabel(parent), m_maximumLines(maximumLines)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setFullText(const QString &text)
{
    m_text = text;
    PlainText::setToolTip(*this, text);
    setAccessibleName(text);
    showClamped();
    updateGeometry();
}

QStringList ClampedLabel::lines(const QString &text, qreal width) const
{
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList result;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Each line is trimmed, so the space at a wrap point neither leads nor trails a line.
        result.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return result;
}

QString ClampedLabel::clampedText(int width) const
{
    // A width of zero or less becomes 1, so the layout never gets a non-positive line width.
    const qreal lineWidth = std::max(width, 1);
    QStringList shown = lines(m_text, lineWidth);
    if (shown.size() > m_maximumLines) {
        // The longest middle-shortened text that still fits the lines.
        const QFontMetricsF metrics(font());
        qreal low = 0;
        qreal high = lineWidth * m_maximumLines;
        QStringList best = lines(metrics.elidedText(m_text, Qt::ElideMiddle, low), lineWidth);
        // Binary search on the elision width, down to one pixel. A candidate that wraps into the
        // allowed lines raises the lower bound: at width 100 with 2 lines, the search starts
        // between 0 and 200.
        while (high - low > 1) {
            const qreal middle = (low + high) / 2;
            const QStringList candidate = lines(metrics.elidedText(m_text, Qt::ElideMiddle, middle), lineWidth);
            if (candidate.size() <= m_maximumLines) {
                low = middle;
                best = candidate;
            } else {
                high = middle;
            }
        }
        shown = best;
    }
    return shown.join(u'\n');
}

int ClampedLabel::heightForWidth(int width) const
{
    // Three shown lines at a spacing of 16.5 give ceil(49.5) = 50, plus the top and bottom
    // margins.
    const int count = std::max<int>(1, clampedText(width).count(u'\n') + 1);
    return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing() * count)) + contentsMargins().top() +
           contentsMargins().bottom();
}

QSize ClampedLabel::sizeHint() const
{
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text)));
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    // A long text may shrink to about the width of "M…M"; a shorter text asks for no more than its
    // own width.
    const int width = std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("M…M")));
    return {width, heightForWidth(sizeHint().width())};
}

void ClampedLabel::showClamped()
{
    const QString shown = clampedText(contentsRect().width());
    if (shown != text()) {
        setText(shown);
    }
}

void ClampedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showClamped();
}

void ClampedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        showClamped();
        updateGeometry();
    }
}

} // namespace velbrook
