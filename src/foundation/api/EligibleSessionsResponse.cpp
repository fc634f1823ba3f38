/*
 * Wraps the session list in an object under the single key "sessions", encoding the entries with
 * JSONValue::array and decoding them with the list reader for EligibleSession.
 */
#include "foundation/api/EligibleSessionsResponse.h"

#include "foundation/base/JSONCoding.h"
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <memory>

namespace velbrook {

QJsonObject EligibleSessionsResponse::toJson() const
{
    return {{QStringLiteral("sessions"), JSONValue::array(sessions)}};
}

EligibleSessionsResponse EligibleSessionsResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("EligibleSessionsResponse"));
    return {fields.list<EligibleSession>(QStringLiteral("sessions"))};
}

} // namespace velbrook
