#pragma once

#include "share_extension/ShareViewModel.h"

#include <QHash>
#include <QWidget>

#include <chrono>

class QStackedWidget;

namespace velbrook {

class AvatarPictureLoader;
class PageScroller;
class ShareFooter;
class ShareHeader;
class ShareRevalidationLoop;

// The share tool's window: the header, one page per phase of the model, the footer.
// It holds no state of its own. The pages draw the model and say what the user asked
// for; the window starts the matching model operation and lets it run.
//
// When first shown it starts the share and the check, every `revalidationInterval`, that
// the chosen account is still unlocked. Escape, the close button and the window
// manager's close all ask the model to close the share (never while it is queuing);
// the window itself never closes: the program ends when the model ends the request.
class ShareWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareWindow)

public:
    // `pictures` (may be null: initials only) must outlive the window, as must `model`.
    ShareWindow(ShareViewModel &model, AvatarPictureLoader *pictures,
                std::chrono::milliseconds revalidationInterval = std::chrono::seconds(1),
                QWidget *parent = nullptr);
    ~ShareWindow() override;

    ShareHeader *header() const { return m_header; }
    ShareFooter *footer() const { return m_footer; }
    // The page of the phase, inside its scroller.
    QWidget *page(ShareViewModel::Phase phase) const;
    QWidget *currentPage() const;

    // Where a window of `size` goes on a screen whose free area is `available`, `frame`
    // being what the window manager draws around it: centred, and made smaller (never
    // below `minimum`) where it would not fit whole, frame included. The window's own
    // area, without the frame.
    static QRect placement(const QSize &size, const QSize &minimum, const QRect &available,
                           const QMargins &frame);

signals:
    // The user asked to close: once per Escape, close-button click or window close.
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QMargins frameAllowance() const;
    void addPage(ShareViewModel::Phase phase, QWidget *page);
    void wire();
    void showPhase();
    void requestClose();

    ShareViewModel &m_model;
    ShareHeader *m_header;
    QStackedWidget *m_stack;
    ShareFooter *m_footer;
    QHash<ShareViewModel::Phase, PageScroller *> m_pages;
    ShareRevalidationLoop *m_loop;
    bool m_started = false;
};

} // namespace velbrook
