#include "app/views/components/BrowserFailureAlert.h"

#include "platform/UrlOpener.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace velbrook {

namespace {

// The width a window's frame needs to show `title` whole. The window manager draws it in a
// font of its own, commonly bold, beside the window's icon and its minimise, maximise and
// close buttons.
int titleBarWidth(const QString &title, QFont font)
{
    constexpr int frameControls = 4 * 28;
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + frameControls;
}

} // namespace

BrowserFailureAlert::BrowserFailureAlert(QWidget *parent, QUrl page)
    : QMessageBox(parent), m_page(std::move(page))
{
    setObjectName(QStringLiteral("browserFailureAlert"));
    setIcon(QMessageBox::Warning);
    setTextFormat(Qt::PlainText);
    const QString title = QStringLiteral("Couldn’t open your browser");
    setWindowTitle(title);
    setText(title);
    setInformativeText(QStringLiteral("Copy the link and paste it into your browser’s address bar."));
    for (QLabel *label : findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
    }
    QPushButton *copy = addButton(QStringLiteral("Copy Link"), QMessageBox::AcceptRole);
    copy->setObjectName(QStringLiteral("copyLinkButton"));
    QPushButton *ok = addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("okButton"));
    setDefaultButton(copy);
    setEscapeButton(ok);
    // A message box is only as wide as its texts, too narrow for its own title in the frame.
    // The buttons span the whole box: their least width is the box's.
    findChild<QDialogButtonBox *>()->setMinimumWidth(titleBarWidth(title, font()));
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_page.toString(QUrl::FullyEncoded)); });
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
}

QCoro::Task<> BrowserFailureAlert::openPage(UrlOpener &browser, QUrl page, QPointer<QWidget> window,
                                            std::function<bool()> stillWanted)
{
    bool opened = false;
    try {
        QCoro::Task<bool> opening = browser.open(page);
        opened = co_await std::move(opening);
    } catch (...) {
    }
    if (!opened && window && (!stillWanted || stillWanted())) {
        present(window, page);
    }
}

BrowserFailureAlert *BrowserFailureAlert::present(QWidget *parent, const QUrl &page)
{
    for (auto *earlier : parent->findChildren<BrowserFailureAlert *>(Qt::FindDirectChildrenOnly)) {
        if (earlier->isVisible()) {
            earlier->reject();
        }
    }
    auto *alert = new BrowserFailureAlert(parent, page);
    alert->open();
    return alert;
}

} // namespace velbrook
