/*
 * Encodes the message to UTF-8 once, so what() can return a lasting pointer.
 */
#include "foundation/base/VelbrookError.h"

namespace velbrook {

VelbrookError::VelbrookError(Case errorCase, QString message)
    : m_case(errorCase), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

} // namespace velbrook
