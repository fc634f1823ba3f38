#pragma once

#include <QObject>

namespace velbrook {

// Watches every input event of the application for signs of a person at the keyboard:
// a left or right mouse press, a key press or a wheel turn. It only looks; every event
// goes on to its receiver.
class UserActivityFilter : public QObject {
    Q_OBJECT

public:
    // Installs itself on the running application.
    explicit UserActivityFilter(QObject *parent = nullptr);
    ~UserActivityFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void userActivity();

private:
    bool m_reportedThisTurn = false;
};

} // namespace velbrook
