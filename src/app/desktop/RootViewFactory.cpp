#include "app/desktop/RootViewFactory.h"

#include "ui_kit/VelbrookLogo.h"

#include <QVBoxLayout>
#include <QWidget>

namespace velbrook {

QWidget *makeRootView(AppModel &, UrlOpener &)
{
    // Until the root view with its sidebar joins the app: the brand, so the window is not blank.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("rootView"));
    auto *layout = new QVBoxLayout(content);
    layout->addStretch(1);
    layout->addWidget(new VelbrookLogo(96, content), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return content;
}

} // namespace velbrook
