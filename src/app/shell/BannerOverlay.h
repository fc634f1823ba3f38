#pragma once

#include <QWidget>

namespace velbrook {

class ErrorBanner;

// The window's error banner, laid over the screens: opaque, so the page beneath never
// shows through the message, and one click anywhere on it reports clicked().
class BannerOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BannerOverlay)

public:
    explicit BannerOverlay(QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ErrorBanner *m_banner;
};

} // namespace velbrook
