// Which X server a test may use: only one it started itself (tests/support/run-on-own-xvfb.sh
// marks those runs). Everywhere else DISPLAY must name no server at all: left unset, the
// framework falls back to ":0.0" and would use whatever server runs there, and die with it.
#pragma once

#include <cstdlib>

namespace testDisplay
{
// A socket path that cannot exist: Xlib gives up on it at once, without trying a network.
constexpr const char* none = "/nonexistent/zc-tests-have-no-display:0";

inline bool onOwnServer()
{
    return std::getenv("ZC_TEST_OWN_XVFB") != nullptr && std::getenv("DISPLAY") != nullptr;
}

// Call first in main, before anything connects to X.
inline void keepOffForeignServers()
{
    if (!onOwnServer())
        setenv("DISPLAY", none, 1);
}
} // namespace testDisplay
