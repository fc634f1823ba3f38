#pragma once

#include <QLoggingCategory>

namespace velbrook {

// Messages of this category never carry the URL itself: a sign-in callback holds a code.
Q_DECLARE_LOGGING_CATEGORY(lcHandoff)

} // namespace velbrook
