#include "ui_kit/SymbolIcon.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

// velbrook-app-icon SIDE FILE: the app's icon as a SIDE × SIDE PNG, drawn by the design
// kit itself, so the installed theme icons are the very picture the window and tray show
// and the build needs no SVG renderer of its own.
int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velbrook-app-icon SIDE FILE\n");
        return 2;
    }
    bool valid = false;
    const int side = QString::fromLocal8Bit(argv[1]).toInt(&valid);
    if (!valid || side < 16 || side > 1024) {
        std::fprintf(stderr, "velbrook-app-icon: the side must be a number from 16 to 1024\n");
        return 2;
    }
    const QImage image = velbrook::SymbolIcon::image(QStringLiteral("AppIcon"), side, Qt::black);
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "velbrook-app-icon: could not write %s\n", argv[2]);
        return 1;
    }
    return EXIT_SUCCESS;
}
