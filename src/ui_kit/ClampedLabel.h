#pragma once

#include <QLabel>

namespace velbrook {

// Plain text on at most `maximumLines` lines, wrapped at word boundaries (anywhere in a
// word too long for a line) and shortened in the middle when it needs more, so a file's
// start and its extension stay visible. The shown text can be selected; the full text is
// the tooltip and the accessible name.
class ClampedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClampedLabel)

public:
    explicit ClampedLabel(int maximumLines, QWidget *parent = nullptr);

    QString fullText() const { return m_text; }
    void setFullText(const QString &text);

    // The lines the given width shows, joined by line breaks.
    QString clampedText(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList lines(const QString &text, qreal width) const;
    void showClamped();

    int m_maximumLines;
    QString m_text;
};

} // namespace velbrook
