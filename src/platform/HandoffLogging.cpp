/*
 * Defines the hand-off logging category under the name "handoff".
 */
#include "platform/HandoffLogging.h"

namespace velbrook {

Q_LOGGING_CATEGORY(lcHandoff, "handoff")

} // namespace velbrook
