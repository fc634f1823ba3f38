/*
 * A "forgot password" link with a hint beneath it and a failure line that starts out hidden. A
 * click starts awaitBrowser, which asks the UrlOpener to open the configured reset page. If this
 * widget still exists and no reset came in between, it records whether the page opened. refresh()
 * then derives the hint text, the failure's visibility and the link's state from the flags. A
 * generation counter ties each browser answer to the reset it was started under.
 */
#include "app/views/sheets/PasswordRecoveryHelp.h"

#include "app/views/sheets/SheetStrings.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "platform/UrlOpener.h"
#include "ui_kit/LinkButton.h"
#include "ui_kit/PlainText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

PasswordRecoveryHelp::PasswordRecoveryHelp(UrlOpener &browser, QWidget *parent)
    : QWidget(parent), m_browser(browser), m_link(new LinkButton(SheetStrings::forgotPassword())),
      m_hint(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_failure(PlainText::label(SheetStrings::browserFailed(recoveryAddress()), TextStyle::caption,
                                 PaletteColor::danger))
{
    m_link->setObjectName(QStringLiteral("forgotPasswordLink"));
    m_link->setToolTip(SheetStrings::forgotPasswordHelp());
    connect(m_link, &LinkButton::clicked, this, &PasswordRecoveryHelp::openRecoveryPage);

    m_hint->setObjectName(QStringLiteral("recoveryHint"));
    m_hint->setWordWrap(true);
    m_failure->setObjectName(QStringLiteral("recoveryFailure"));
    m_failure->setWordWrap(true);
    // Selectable, so the address can be copied into a browser by hand.
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_link, 0, Qt::AlignLeft);
    layout->addWidget(m_hint);
    layout->addWidget(m_failure);
    refresh();
}

void PasswordRecoveryHelp::setLinkDisabled(bool disabled)
{
    // Kept apart from m_opening, so a caller enabling the link cannot enable it while a browser
    // request is still pending.
    m_linkDisabled = disabled;
    refresh();
}

void PasswordRecoveryHelp::reset()
{
    // Pending answers now carry an older generation and are dropped; m_opening is cleared at once,
    // so the link works again straight away.
    ++m_generation;
    m_opening = false;
    m_openedRecovery = false;
    m_openFailed = false;
    refresh();
}

void PasswordRecoveryHelp::openRecoveryPage()
{
    // A second click while waiting does nothing: there is one browser request at a time.
    if (m_opening) {
        return;
    }
    m_opening = true;
    refresh();
    // Passes this as a QPointer, which turns null if the widget is deleted before the browser
    // answers.
    awaitBrowser(this, &m_browser, m_generation);
}

QCoro::Task<> PasswordRecoveryHelp::awaitBrowser(QPointer<PasswordRecoveryHelp> self, UrlOpener *browser,
                                                 int generation)
{
    bool opened = false;
    // An exception from the opener counts as not opened and leads to the failure text.
    try {
        QCoro::Task<bool> opening = browser->open(VelbrookConfiguration::forgotPasswordURL());
        opened = co_await std::move(opening);
    } catch (...) {
    }
    // Example: a click under generation 0, then reset() raises it to 1 before the answer; the
    // answer compares 0 with 1 and changes nothing.
    if (!self || self->m_generation != generation) {
        co_return;
    }
    self->m_opening = false;
    self->m_openedRecovery = opened;
    self->m_openFailed = !opened;
    self->refresh();
    // Emitted after refresh(), so listeners find the failure text already visible.
    if (!opened) {
        emit self->failed();
    }
}

void PasswordRecoveryHelp::dismissFailure()
{
    // m_openedRecovery stays as it is: only the failure text goes.
    m_openFailed = false;
    refresh();
}

QString PasswordRecoveryHelp::recoveryAddress()
{
    const QUrl page = VelbrookConfiguration::forgotPasswordURL();
    // Only host and path are kept: scheme, port, query and fragment are left out.
    return page.host() + page.path();
}

void PasswordRecoveryHelp::refresh()
{
    m_hint->setText(m_openedRecovery ? SheetStrings::recoveryOpenedHint() : SheetStrings::recoveryHint());
    m_failure->setVisible(m_openFailed);
    // The link is disabled when either the caller asks for it or a browser request is pending.
    m_link->setDisabled(m_linkDisabled || m_opening);
}

} // namespace velbrook
