#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace velbrook {

// Asks the user where one file should be saved. Tests put a scripted panel in its place.
class SavePanel {
public:
    struct Settings {
        QString title;
        // The panel opens here, never in whatever folder the process happens to run in.
        QString directory;
        // A bare name, no folder.
        QString fileName;
        // Offered only when the file's type is known; the suffix then goes with it.
        std::optional<QString> nameFilter;
        std::optional<QString> defaultSuffix;

        bool operator==(const Settings &) const = default;
    };

    virtual ~SavePanel() = default;

    // Shows the panel, window-modal on `window` or on its own without one, and ends with
    // the chosen local file, or none when the user or cancel() closed it. A panel makes
    // one choice.
    virtual QCoro::Task<std::optional<QUrl>> choose(Settings settings, QWidget *window) = 0;
    // Closes the panel as Cancel does. choose() ends on a later turn of the event loop,
    // never inside this call: the caller may be on its way out.
    virtual void cancel() = 0;
};

} // namespace velbrook
