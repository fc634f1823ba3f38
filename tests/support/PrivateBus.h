#pragma once

#include <QtGlobal>

namespace velbrook::test {

// Tests that use the session bus or the keyring run on the private bus of
// tests/support/private-bus.sh (CTest starts one for each test), never on a desktop's own.
// Each checks this before anything else and fails with the one line below otherwise.
inline constexpr char privateBusMissing[] =
    "needs the private session bus and keyring of "
    "tests/support/private-bus.sh: run it through CTest or scripts/test.sh";

inline bool onPrivateBus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    return !address.isEmpty() && address == qgetenv("VELBROOK_TEST_BUS");
}

} // namespace velbrook::test
