/*
 * Rethrows the stored exception to choose its text by type; a null pointer or any unlisted
 * exception gives the fallback.
 */
#include "app/session_files/model/FailureText.h"

#include "client/MacSessionExpired.h"
#include "foundation/base/VelbrookError.h"

namespace velbrook {

QString failureText(const std::exception_ptr &error, const QString &fallback)
{
    if (!error) {
        return fallback;
    }
    try {
        std::rethrow_exception(error);
    } catch (const VelbrookError &failure) {
        return failure.message();
    } catch (const MacSessionExpired &failure) {
        return failure.errorDescription();
    } catch (...) {
        return fallback;
    }
}

} // namespace velbrook
