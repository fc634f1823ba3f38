#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

namespace velbrook {

class UrlOpener;

// Tells the user that no browser took a page they asked for, and offers the page's
// address to copy, so that they can still open it by hand. The address itself is not
// shown: an artist's link may carry a private key. Window-modal over its parent; it
// deletes itself when closed.
class BrowserFailureAlert final : public QMessageBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserFailureAlert)

public:
    // Opens `page` with `browser` and, when no browser took it, the alert over `window`,
    // unless the window has gone meanwhile or `stillWanted` says no: the answer may come
    // seconds later. Start it and let it run: it never throws.
    static QCoro::Task<> openPage(UrlOpener &browser, QUrl page, QPointer<QWidget> window,
                                  std::function<bool()> stillWanted = {});

    // Opens the alert for `page` over `parent`, in place of one already open there.
    static BrowserFailureAlert *present(QWidget *parent, const QUrl &page);

    const QUrl &page() const { return m_page; }

private:
    BrowserFailureAlert(QWidget *parent, QUrl page);

    QUrl m_page;
};

} // namespace velbrook
