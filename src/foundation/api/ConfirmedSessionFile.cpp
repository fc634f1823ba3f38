/*
 * Encodes and decodes a confirmed file as a JSON object with exactly two string fields, name and
 * path.
 */
#include "foundation/api/ConfirmedSessionFile.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject ConfirmedSessionFile::toJson() const
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("path"), path}};
}

ConfirmedSessionFile ConfirmedSessionFile::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("ConfirmedSessionFile"));
    return {fields.string(QStringLiteral("name")), fields.string(QStringLiteral("path"))};
}

} // namespace velbrook
