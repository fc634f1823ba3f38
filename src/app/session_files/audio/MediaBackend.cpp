/*
 * Forces QT_MEDIA_BACKEND to MediaBackend::name, writing the environment only when it differs.
 */
#include "app/session_files/audio/MediaBackend.h"

#include <QByteArray>
#include <QtGlobal>

namespace velbrook {

void MediaBackend::choose()
{
    if (qgetenv("QT_MEDIA_BACKEND") != name) {
        qputenv("QT_MEDIA_BACKEND", name);
    }
}

} // namespace velbrook
