/*
 * Turns a stored exception into text for the user. It rethrows the exception and matches its type
 * in order.
 */
#include "foundation/base/ErrorDescription.h"

#include "foundation/base/DescribedError.h"

#include <system_error>

namespace velbrook {

QString describe(const std::exception_ptr &error, const QString &fallback, GeneralFailures general)
{
    if (!error) {
        return fallback;
    }
    const bool ownWordsForGeneral = general == GeneralFailures::ownWords;
    try {
        std::rethrow_exception(error);
    } catch (const DescribedError &failure) {
        // A specific description always shows; a general one shows only when the caller asked for
        // own words.
        return !failure.isGeneral() || ownWordsForGeneral ? failure.errorDescription() : fallback;
    } catch (const std::system_error &failure) {
        // The store's file errors name the operation and the system's reason, never a path.
        return ownWordsForGeneral ? QString::fromLocal8Bit(failure.what()) : fallback;
    } catch (...) {
        // Any other type gets the fallback, so its what() never reaches the user.
        return fallback;
    }
}

QString describe(const std::exception_ptr &error)
{
    return describe(error, QStringLiteral("Velbrook could not complete that action. Try again."));
}

} // namespace velbrook
