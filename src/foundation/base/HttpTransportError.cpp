#include "foundation/base/HttpTransportError.h"

namespace velbrook {

HttpTransportError::HttpTransportError(Kind kind, QNetworkReply::NetworkError code)
    : std::runtime_error(kind == Kind::timedOut       ? "the request timed out"
                         : kind == Kind::bodyTooLarge ? "the answer was too large"
                                                      : "the request failed"),
      m_kind(kind), m_code(code)
{}

} // namespace velbrook
