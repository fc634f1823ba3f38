#pragma once

#include <QtGlobal>

#include <optional>

#include <sys/types.h>

namespace velbrook {

// Who is on the other end of a local (Unix domain) socket, as the kernel recorded it
// when the peer connected.
class PeerCredentials {
public:
    // The peer's user id; none when the descriptor is not a connected local socket.
    static std::optional<uid_t> peerUid(qintptr socketDescriptor);

    // Whether the peer is `expectedUid`. Anything that cannot be read counts as a stranger.
    static bool isPeerUser(qintptr socketDescriptor, uid_t expectedUid);

    static bool isSameUser(qintptr socketDescriptor);
};

} // namespace velbrook
