#pragma once

#include "foundation/store/LockFileCalls.h"

#include <cerrno>

namespace velbrook::test {

// The lock calls of a file system whose flock refuses every lock with `error` (ENOLCK on a
// network home without its lock service, EOPNOTSUPP); files open as usual.
inline LockFileCalls noLocks(int error)
{
    LockFileCalls calls = LockFileCalls::system();
    calls.flock = [error](int, int) {
        errno = error;
        return -1;
    };
    return calls;
}

} // namespace velbrook::test
