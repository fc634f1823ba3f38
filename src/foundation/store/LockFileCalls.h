#pragma once

#include <QString>

#include <functional>
#include <sys/types.h>

namespace velbrook {

// The two calls every lock of the container is made of, as the C library has them; a test
// stands in for a file system's answers (one without locks, a file the user cannot open).
struct LockFileCalls {
    std::function<int(const char *path, int flags, mode_t mode)> open;
    std::function<int(int fd, int operation)> flock;

    static LockFileCalls system();

    // flock(fd, operation), again after an interruption: 0, or the errno of its refusal.
    // Only EWOULDBLOCK means that another holds the lock; any other refusal of a file that
    // opened means that the file system locks nothing (ENOLCK on a network home without
    // its lock service, EOPNOTSUPP, EINVAL).
    int lock(int fd, int operation) const;

    // Where nothing can be locked, no program writes the state or uploads: neither could
    // keep another from doing the same at once. Said so to the person, by the app and the
    // share tool alike.
    static QString noLocksMessage();
};

} // namespace velbrook
