/*
 * Supplies the system's open and flock, and retries a lock through whichever calls the struct
 * holds.
 */
#include "foundation/store/LockFileCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace velbrook {

LockFileCalls LockFileCalls::system()
{
    // open is variadic, so a lambda fits it to the three-argument std::function.
    return {[](const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }, ::flock};
}

int LockFileCalls::lock(int fd, int operation) const
{
    int result = 0;
    do {
        result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

QString LockFileCalls::noLocksMessage()
{
    return QStringLiteral("Velbrook can’t save changes or upload, because your home folder’s file system "
                          "doesn’t support file locks. Ask whoever looks after this computer to turn on "
                          "file locking for your home folder, then quit Velbrook and open it again.");
}

} // namespace velbrook
