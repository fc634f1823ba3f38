#pragma once

#include <QNetworkReply>

#include <stdexcept>

namespace velbrook {

// The request got no usable HTTP answer. Never carries the address or the reply's error
// text (both may hold tokens or signed addresses).
class HttpTransportError : public std::runtime_error {
public:
    // bodyTooLarge: the answer's body went past HttpExchange::maximumBodyBytes.
    enum class Kind { timedOut, connectionFailed, bodyTooLarge, other };

    HttpTransportError(Kind kind, QNetworkReply::NetworkError code);

    // What Qt's error says happened to the connection.
    static Kind kindOf(QNetworkReply::NetworkError code);

    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError networkError() const { return m_code; }

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_code;
};

} // namespace velbrook
