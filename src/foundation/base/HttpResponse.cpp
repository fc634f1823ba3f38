/*
 * Looks up a header by name ignoring case and returns the first of repeated headers.
 */
#include "foundation/base/HttpResponse.h"

namespace velbrook {

std::optional<QByteArray> HttpResponse::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            return pair.second;
        }
    }
    return std::nullopt;
}

} // namespace velbrook
