#pragma once

#include "foundation/base/DescribedError.h"
#include "foundation/base/ReportableError.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace velbrook {

// A failure of the resumable upload protocol. Its message is user-facing and never
// carries an address, a signature or a key.
class TUSUploadError : public std::exception, public DescribedError, public ReportableError {
public:
    enum class Case { rejected, invalidEndpoint, invalidResponse, expired, offsetMismatch };

    static TUSUploadError rejected(int status) { return TUSUploadError(Case::rejected, status); }
    static TUSUploadError invalidEndpoint() { return TUSUploadError(Case::invalidEndpoint); }
    static TUSUploadError invalidResponse() { return TUSUploadError(Case::invalidResponse); }
    static TUSUploadError expired() { return TUSUploadError(Case::expired); }
    static TUSUploadError offsetMismatch() { return TUSUploadError(Case::offsetMismatch); }

    Case errorCase() const { return m_case; }
    // The HTTP status of `rejected`; 0 for the other cases.
    int status() const { return m_status; }
    QString message() const;
    QString errorDescription() const override { return message(); }
    bool isRetryable() const;

    const char *what() const noexcept override { return m_utf8.constData(); }
    // Reported with the case's position, as the other error enumerations are.
    int reportedCode() const override { return static_cast<int>(m_case); }

    bool operator==(const TUSUploadError &other) const
    {
        return m_case == other.m_case && m_status == other.m_status;
    }

private:
    explicit TUSUploadError(Case errorCase, int status = 0);

    Case m_case;
    int m_status;
    QByteArray m_utf8;
};

} // namespace velbrook
