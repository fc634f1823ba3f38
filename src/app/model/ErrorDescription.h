#pragma once

#include <QString>

#include <exception>

namespace velbrook {

// The text shown to the user for a failed operation: the error's own message where it
// has one for people, otherwise a fixed text. Never the raw text of a file-system or
// decoding failure beyond what those types promise to keep free of paths and values.
QString errorDescription(const std::exception_ptr &error);

} // namespace velbrook
