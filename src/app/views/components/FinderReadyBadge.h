#pragma once

#include <QWidget>

class QLabel;

namespace velbrook {

class SymbolLabel;

// The tile that tells whether sharing from Finder works now: "FINDER READY" in green, or
// "SIGN IN REQUIRED" in grey. Always 122 × 90, so the header does not shift between the two.
class FinderReadyBadge final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FinderReadyBadge)

public:
    static constexpr QSize fixedSize{122, 90};

    explicit FinderReadyBadge(bool isReady = false, QWidget *parent = nullptr);

    bool isReady() const { return m_isReady; }
    void setReady(bool ready);

    QString symbolName() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void present();

    bool m_isReady;
    SymbolLabel *m_symbol;
    QLabel *m_text;
};

} // namespace velbrook
