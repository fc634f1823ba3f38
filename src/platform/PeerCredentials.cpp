/*
 * Reads the peer's user id from a connected local socket with SO_PEERCRED and compares it with an
 * expected id or this process's effective user id.
 */
#include "platform/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace velbrook {

std::optional<uid_t> PeerCredentials::peerUid(qintptr socketDescriptor)
{
    if (socketDescriptor < 0) {
        return std::nullopt;
    }
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A failed call, or an answer of a different size, yields no id, and isPeerUser then treats
    // the peer as a stranger.
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) !=
            0 ||
        length != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
}

bool PeerCredentials::isPeerUser(qintptr socketDescriptor, uid_t expectedUid)
{
    const std::optional<uid_t> uid = peerUid(socketDescriptor);
    return uid && *uid == expectedUid;
}

bool PeerCredentials::isSameUser(qintptr socketDescriptor)
{
    // The expected id is this process's effective user id.
    return isPeerUser(socketDescriptor, ::geteuid());
}

} // namespace velbrook
