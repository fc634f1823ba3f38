/*
 * Converts a token bundle to and from JSON, with the expiry as seconds since 1970. Decoding reads
 * expires_at when present and otherwise derives the expiry from expires_in and the given clock.
 * Both paths go through instantFromSeconds, which rounds to milliseconds and refuses out-of-range
 * values. Encoding refuses an invalid expiry before writing anything.
 */
#include "foundation/keychain/AuthTokenBundle.h"

#include "foundation/base/JSONCoding.h"

#include <algorithm>
#include <cmath>

namespace velbrook {

namespace {

// Instants further than this from 1970 are refused rather than overflowing the
// millisecond count: +-100,000,000 days, the range of a JavaScript date.
constexpr double maximumMilliseconds = 8.64e15;

std::optional<QDateTime> instantFromSeconds(double seconds)
{
    // Rounded to the millisecond: 12.0004 s becomes 12000 ms. NaN and infinities fail isfinite and
    // are refused along with out-of-range values.
    const double milliseconds = std::round(seconds * 1000.0);
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > maximumMilliseconds) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
}

} // namespace

QJsonObject AuthTokenBundle::toJson() const
{
    // Whole seconds go out as an integer: a double would be written in exponent form.
    const qint64 milliseconds = expiresAt.toMSecsSinceEpoch();
    // E.g. 90000 ms writes 90, while 90500 ms writes 90.5.
    const QJsonValue seconds = milliseconds % 1000 == 0
                                   ? QJsonValue(milliseconds / 1000)
                                   : QJsonValue(static_cast<double>(milliseconds) / 1000.0);
    return {{QStringLiteral("access_token"), accessToken},
            {QStringLiteral("refresh_token"), refreshToken},
            {QStringLiteral("expires_at"), seconds},
            {QStringLiteral("user"), user.toJson()}};
}

QByteArray AuthTokenBundle::encoded() const
{
    // Checked before toJson, which would otherwise take milliseconds from an invalid instant.
    if (!expiresAt.isValid()) {
        throw JSONEncodingError(
            QStringLiteral("A token expiry that is not a valid instant cannot be written."));
    }
    return makeJSONEncoder().encode(toJson());
}

AuthTokenBundle AuthTokenBundle::fromJson(const QJsonObject &object, const Clock &clock)
{
    const JSONFields fields(object, QStringLiteral("AuthTokenBundle"));
    AuthTokenBundle bundle;
    bundle.accessToken = fields.string(QStringLiteral("access_token"));
    bundle.refreshToken = fields.string(QStringLiteral("refresh_token"));
    bundle.user = fields.record<SupabaseAuthUser>(QStringLiteral("user"));

    std::optional<QDateTime> expiry;
    // expires_at takes precedence; when it is present, expires_in is not read.
    if (const auto expiresAt = fields.optionalNumber(QStringLiteral("expires_at"))) {
        expiry = instantFromSeconds(*expiresAt);
        if (!expiry) {
            // Reported under the key that supplied the number.
            fields.fail(QStringLiteral("expires_at"), QStringLiteral("outside the range of dates"));
        }
    } else {
        // E.g. expires_in 30 gives 60 seconds and an absent value gives 3600. The sum is counted
        // from the clock's now in milliseconds.
        const double lifetime =
            std::max(fields.optionalNumber(QStringLiteral("expires_in")).value_or(defaultLifetimeSeconds),
                     minimumLifetimeSeconds);
        const QDateTime now = clock.now().toUTC();
        expiry = instantFromSeconds(static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0 + lifetime);
        if (!expiry) {
            fields.fail(QStringLiteral("expires_in"), QStringLiteral("outside the range of dates"));
        }
    }
    bundle.expiresAt = *expiry;
    return bundle;
}

AuthTokenBundle AuthTokenBundle::decode(const QByteArray &bytes, const Clock &clock)
{
    return fromJson(parseJSONObject(bytes), clock);
}

} // namespace velbrook
