#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;

namespace velbrook {

class LinkButton;
class UrlOpener;

// "Forgot password?": opens the service's reset page in the browser. When no browser takes
// it, the address is shown as selectable text so the user can still get there. The link
// waits, disabled, for the browser's answer, which may take a few seconds.
class PasswordRecoveryHelp final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordRecoveryHelp)

public:
    // `browser` must outlive this widget.
    explicit PasswordRecoveryHelp(UrlOpener &browser, QWidget *parent = nullptr);

    void setLinkDisabled(bool disabled);
    // Back to the first hint, as when the component is shown anew.
    void reset();

    void openRecoveryPage();
    // Hides the failure text: a newer error is shown in its place.
    void dismissFailure();

    bool openedRecovery() const { return m_openedRecovery; }
    bool openFailed() const { return m_openFailed; }
    bool isOpening() const { return m_opening; }

    // The reset page as the failure text names it: host and path, without a scheme.
    static QString recoveryAddress();

signals:
    // No browser took the page: the failure text has just been shown.
    void failed();

private:
    static QCoro::Task<> awaitBrowser(QPointer<PasswordRecoveryHelp> self, UrlOpener *browser,
                                      int generation);
    void refresh();

    UrlOpener &m_browser;
    LinkButton *m_link;
    QLabel *m_hint;
    QLabel *m_failure;
    bool m_openedRecovery = false;
    bool m_openFailed = false;
    bool m_linkDisabled = false;
    bool m_opening = false;
    // An answer that arrives after a reset belongs to the component as it was shown before.
    int m_generation = 0;
};

} // namespace velbrook
