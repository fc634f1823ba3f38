/*
 * Builds transport errors whose what() is a fixed phrase for their kind, and sorts Qt network
 * error codes into kinds.
 */
#include "foundation/base/HttpTransportError.h"

namespace velbrook {

HttpTransportError::HttpTransportError(Kind kind, QNetworkReply::NetworkError code)
    : std::runtime_error(kind == Kind::timedOut       ? "the request timed out"
                         : kind == Kind::bodyTooLarge ? "the answer was too large"
                                                      : "the request failed"),
      m_kind(kind), m_code(code)
{}

HttpTransportError::Kind HttpTransportError::kindOf(QNetworkReply::NetworkError code)
{
    // Codes meaning no connection was made, or one dropped, map to connectionFailed. Every other
    // code, Qt's own TimeoutError included, maps to other.
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::connectionFailed;
    default:
        return Kind::other;
    }
}

} // namespace velbrook
