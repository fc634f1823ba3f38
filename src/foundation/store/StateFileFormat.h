#pragma once

#include "foundation/state/CompanionState.h"

#include <QByteArray>

namespace velbrook {

// The bytes of the state file and the state they hold. Whatever is read is written back
// whole by the next change, so reading refuses everything that would not survive that:
// a file of another format version (it may hold what this build does not know), a key
// written twice, an integer beyond 64 bits and a value no state can hold. Writing
// refuses a state that would then not read back, so no change can lock the store out.
class StateFileFormat {
public:
    // Throws JSONDecodingError, or VelbrookError (storage) for another format version.
    static CompanionState decode(const QByteArray &bytes);
    // Throws JSONEncodingError, or what decode() would throw for the result.
    static QByteArray encode(const CompanionState &state);

    static QString otherVersionMessage();
};

} // namespace velbrook
