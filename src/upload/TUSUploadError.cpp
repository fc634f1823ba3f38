/*
 * Maps each failure case to fixed user-facing text and decides which cases may be retried. The
 * UTF-8 copy is built once, so what() returns a pointer that lives as long as the error.
 */
#include "upload/TUSUploadError.h"

namespace velbrook {

TUSUploadError::TUSUploadError(Case errorCase, int status)
    : m_case(errorCase), m_status(errorCase == Case::rejected ? status : 0), m_utf8(message().toUtf8())
{}

QString TUSUploadError::message() const
{
    switch (m_case) {
    case Case::rejected:
        return QStringLiteral("The upload service rejected this transfer.");
    case Case::invalidEndpoint:
        return QStringLiteral("The upload service returned an invalid destination.");
    case Case::invalidResponse:
        return QStringLiteral("The upload service returned an incomplete response.");
    case Case::expired:
        return QStringLiteral("The prepared upload expired and must be restarted.");
    case Case::offsetMismatch:
        return QStringLiteral("The resumable upload position could not be reconciled.");
    }
    return {};
}

bool TUSUploadError::isRetryable() const
{
    switch (m_case) {
    case Case::rejected:
        // A rejection is retryable only for 408, 409, 429 and any 5xx status. For example, 503
        // retries and 400 does not.
        return m_status == 408 || m_status == 409 || m_status == 429 || (m_status >= 500 && m_status <= 599);
    case Case::invalidResponse:
    case Case::offsetMismatch:
        return true;
    case Case::invalidEndpoint:
    case Case::expired:
        return false;
    }
    return false;
}

} // namespace velbrook
