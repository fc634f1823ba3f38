#include "app/model/ErrorDescription.h"

#include "client/MacMfaRequired.h"
#include "client/MacSessionExpired.h"
#include "foundation/base/CancellationToken.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "upload/TUSUploadError.h"

#include <system_error>

namespace velbrook {

QString errorDescription(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VelbrookError &failure) {
        return failure.message();
    } catch (const MacSessionExpired &failure) {
        return failure.errorDescription();
    } catch (const MacMfaRequired &failure) {
        return failure.errorDescription();
    } catch (const TUSUploadError &failure) {
        return failure.message();
    } catch (const JSONDecodingError &) {
        // The decoder's reason names fields and values: not for the user.
        return QStringLiteral("Velbrook’s saved state could not be read.");
    } catch (const std::system_error &failure) {
        // The store's file errors name the operation and the system's reason, never a path.
        return QString::fromLocal8Bit(failure.what());
    } catch (const CancellationError &) {
        return QStringLiteral("The operation was cancelled.");
    } catch (...) {
        return QStringLiteral("Velbrook could not complete that action. Try again.");
    }
}

} // namespace velbrook
