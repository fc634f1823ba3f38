#pragma once

class QWidget;

namespace velbrook {

class AppModel;
class UrlOpener;

// The main window's content for `model`: the one place that decides what fills the window.
QWidget *makeRootView(AppModel &model, UrlOpener &browser);

} // namespace velbrook
