#pragma once
// Driving GLib's main loop from a test that needs a display.
#include <glib.h>

#include <chrono>
#include <functional>

namespace velloc::test {

// Runs the main loop until `done` holds, for at most five seconds: a new
// picture is laid out and drawn on a window's frame clock, which one pass of
// the loop does not wait for. Returns whether `done` came to hold.
inline bool pumpUntil(const std::function<bool()> &done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

} // namespace velloc::test
