#include "foundation/store/StateFileFormat.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/JSONTape.h"
#include "foundation/base/JSONTextWriter.h"
#include "foundation/base/VelbrookError.h"

namespace velbrook {

CompanionState StateFileFormat::decode(const QByteArray &bytes, std::vector<JSONTape::KnownObject> knownObjects)
{
    const JSONTape tape(bytes, std::move(knownObjects));
    if (!tape.root().isObject()) {
        throw JSONDecodingError(QStringLiteral("the document is not a JSON object"));
    }
    const JSONTape::Object root = tape.root().toObject();
    // Looked at before the rest: a newer file may not decode at all, and its message
    // must still say why.
    const qint64 version =
        BasicJSONFields<JSONTape::Object>(root, QStringLiteral("CompanionState")).integer(QStringLiteral("version"));
    if (version != CompanionState::currentVersion) {
        throw VelbrookError::storage(otherVersionMessage());
    }
    return CompanionState::fromJson(root);
}

QByteArray StateFileFormat::encode(const CompanionState &state, qsizetype sizeHint,
                                   std::vector<JSONTape::KnownObject> *knownObjects)
{
    if (state.version != CompanionState::currentVersion) {
        throw VelbrookError::storage(otherVersionMessage());
    }
    // Room for the whole file at once: a state grows by little between two writes.
    JSONTextWriter writer(sizeHint + sizeHint / 8);
    state.writeJson(writer);
    if (knownObjects) {
        *knownObjects = writer.takeKnownObjects();
    }
    return writer.take();
}

QString StateFileFormat::otherVersionMessage()
{
    return QStringLiteral("Velbrook’s saved state was written by another version of Velbrook and was left "
                          "unchanged. Install the latest version of Velbrook to go on.");
}

} // namespace velbrook
