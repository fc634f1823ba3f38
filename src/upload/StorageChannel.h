#pragma once

#include <curl/curl.h>

namespace velbrook {

// The libcurl handle of one upload. Its requests go out one after another on it, and the
// transport keeps the connection they share open between them.
class StorageChannel {
public:
    StorageChannel();
    ~StorageChannel();
    StorageChannel(const StorageChannel &) = delete;
    StorageChannel &operator=(const StorageChannel &) = delete;

    CURL *handle() const { return m_handle; }

private:
    CURL *m_handle;
};

} // namespace velbrook
