#pragma once

#include "foundation/state/CompanionState.h"

#include <QByteArray>
#include <QJsonObject>

namespace velbrook::test {

// The state file's writer as it was before the streaming one: each record built as a Qt
// JSON object, the whole written by JSONEncoder (Qt's compact writer, "/" escaped). Kept
// here, and only here, as the oracle of the bytes the store must go on writing.
class TreeStateEncoder {
public:
    static QByteArray encode(const CompanionState &state);
    static QJsonObject toJson(const CompanionState &state);
};

} // namespace velbrook::test
