#pragma once

#include <QString>

#include <exception>

namespace velbrook {

// The words a failed session-file operation is shown with: a VelbrookError's own message,
// the expired-session text for MacSessionExpired (an expired sign-in must not read as a
// connection problem), and `fallback` for everything else, whose what() is not written
// for people and may carry more than they should see.
QString failureText(const std::exception_ptr &error, const QString &fallback);

} // namespace velbrook
