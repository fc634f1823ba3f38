#pragma once

#include <exception>

namespace velbrook {

// The service refused the access token (HTTP 401). Carries no message of its own:
// the authorised requests answer it with one refresh and one resend.
class APIRequestError : public std::exception {
public:
    enum class Case { unauthorized };

    static APIRequestError unauthorized() { return APIRequestError(Case::unauthorized); }

    Case errorCase() const { return m_case; }
    const char *what() const noexcept override { return ""; }

    bool operator==(const APIRequestError &) const = default;

private:
    explicit APIRequestError(Case errorCase) : m_case(errorCase) {}

    Case m_case;
};

} // namespace velbrook
