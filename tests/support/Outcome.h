#pragma once

#include "client/APIRequestError.h"
#include "client/MacMfaRequired.h"
#include "client/MacSessionExpired.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "support/RunSync.h"

#include <QString>

namespace velbrook::test {

// A VelbrookError as "<case code> <message>", so whole tables compare as text.
inline QString failure(VelbrookError::Case errorCase, const QString &message)
{
    return QString::number(static_cast<int>(errorCase)) + QLatin1Char(' ') + message;
}

// How an operation ended: "ok", failure(...), or the name of the client's own error types.
template <typename T> QString outcome(QCoro::Task<T> task)
{
    try {
        runSync(std::move(task));
        return QStringLiteral("ok");
    } catch (const VelbrookError &error) {
        return failure(error.errorCase(), error.message());
    } catch (const APIRequestError &) {
        return QStringLiteral("unauthorized");
    } catch (const MacSessionExpired &) {
        return QStringLiteral("session expired");
    } catch (const MacMfaRequired &) {
        return QStringLiteral("mfa required");
    } catch (const JSONDecodingError &) {
        return QStringLiteral("state file unreadable");
    }
}

} // namespace velbrook::test
