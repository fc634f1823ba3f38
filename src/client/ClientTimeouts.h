#pragma once

#include <chrono>

namespace velbrook {

// How long the client waits for each kind of request.
struct ClientTimeouts {
    std::chrono::milliseconds service = std::chrono::seconds(30);
    std::chrono::milliseconds tokenGrant = std::chrono::seconds(60);
    std::chrono::milliseconds codeExchange = std::chrono::seconds(30);
    std::chrono::milliseconds authService = std::chrono::seconds(20);
};

} // namespace velbrook
