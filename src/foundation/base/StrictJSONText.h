#pragma once

#include <QByteArray>

namespace velbrook {

// Refuses, with JSONDecodingError, what Qt's parser lets through silently in a document
// it has accepted: a key written twice in one object (Qt keeps the last one, so
// `"jobs":[…],"jobs":[]` reads as no jobs) and an integer outside the signed 64-bit
// range (Qt turns the ones just below -2^63 into -2^63). A document read that way and
// written back would lose what it held.
//
// `json` must already have parsed without error; this only walks its text.
void requireStrictJSONText(const QByteArray &json);

} // namespace velbrook
