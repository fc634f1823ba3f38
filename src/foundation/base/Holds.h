#pragma once

#include <exception>

namespace velbrook {

// Whether `error` holds an exception of type E (or of a type derived from it).
template <class E> bool holds(const std::exception_ptr &error)
{
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace velbrook
