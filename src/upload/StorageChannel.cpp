/*
 * Owns one libcurl easy handle for its whole life, and throws std::bad_alloc when curl_easy_init
 * fails.
 */
#include "upload/StorageChannel.h"

#include <curl/curl.h>

#include <new>

namespace velbrook {

StorageChannel::StorageChannel() : m_handle(curl_easy_init())
{
    if (!m_handle) {
        throw std::bad_alloc();
    }
}

StorageChannel::~StorageChannel()
{
    curl_easy_cleanup(m_handle);
}

} // namespace velbrook
