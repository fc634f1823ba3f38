#pragma once

#include "foundation/base/JSONTape.h"
#include "foundation/state/CompanionState.h"

#include <QByteArray>

#include <vector>

namespace velbrook {

// The bytes of the state file and the state they hold. Whatever is read is written back
// whole by the next change, so reading refuses everything that would not survive that:
// a file of another format version (it may hold what this build does not know), a key
// written twice, an integer beyond 64 bits and a value no state can hold. Writing
// refuses a state that would then not read back, so no change can lock the store out:
// each value is checked as it is written, against the rules reading applies.
//
// Both directions go straight between bytes and records (JSONTape, JSONTextWriter),
// without a JSON document in between: the file is read every second and rewritten at
// every step of a delivery, and it keeps every delivery receipt.
class StateFileFormat {
public:
    // Throws JSONDecodingError, or VelbrookError (storage) for another format version.
    // `knownObjects`: what encode() noted when it wrote these very bytes, or nothing.
    static CompanionState decode(const QByteArray &bytes, std::vector<JSONTape::KnownObject> knownObjects = {});
    // Throws JSONEncodingError, or what decode() would throw for the result.
    // `sizeHint`: about the size of the result (the file it replaces), or 0.
    // `knownObjects`, when given, receives the records written from memory, for decode().
    static QByteArray encode(const CompanionState &state, qsizetype sizeHint = 0,
                             std::vector<JSONTape::KnownObject> *knownObjects = nullptr);

    static QString otherVersionMessage();
};

} // namespace velbrook
