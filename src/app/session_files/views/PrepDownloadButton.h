#pragma once

#include <QPushButton>

namespace velbrook {

class ActivitySpinner;

// The Download button of a prep file. While that file downloads, its label gives way to
// a small spinner in an 82 × 24 frame; the button keeps its width either way, so the row
// does not shift.
class PrepDownloadButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrepDownloadButton)

public:
    static constexpr QSize spinnerFrame{82, 24};

    explicit PrepDownloadButton(QWidget *parent = nullptr);

    bool isDownloading() const { return m_downloading; }
    void setDownloading(bool downloading);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    bool m_downloading = false;
    QSize m_labelledHint;
    ActivitySpinner *m_spinner;
};

} // namespace velbrook
