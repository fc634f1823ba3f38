#include "foundation/store/StateFileFormat.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/StrictJSONText.h"
#include "foundation/base/VelbrookError.h"

namespace velbrook {

CompanionState StateFileFormat::decode(const QByteArray &bytes)
{
    const QJsonObject object = parseJSONObject(bytes);
    requireStrictJSONText(bytes);
    // Looked at before the rest: a newer file may not decode at all, and its message
    // must still say why.
    const qint64 version =
        JSONFields(object, QStringLiteral("CompanionState")).integer(QStringLiteral("version"));
    if (version != CompanionState::currentVersion) {
        throw VelbrookError::storage(otherVersionMessage());
    }
    return CompanionState::fromJson(object);
}

QByteArray StateFileFormat::encode(const CompanionState &state)
{
    QByteArray bytes = makeJSONEncoder().encode(state.toJson());
    decode(bytes);
    return bytes;
}

QString StateFileFormat::otherVersionMessage()
{
    return QStringLiteral("Velbrook’s saved state was written by another version of Velbrook and was left "
                          "unchanged. Install the latest version of Velbrook to go on.");
}

} // namespace velbrook
