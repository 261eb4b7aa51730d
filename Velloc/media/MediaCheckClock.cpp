/*
 * Gives a run dates that advance with the steady clock, and turns budgets in seconds into
 * durations to add to them.
 */
#include "Velloc/media/MediaCheckClock.h"

#include <cmath>

namespace velloc {

SystemMediaCheckClock::SystemMediaCheckClock()
    : startDate_(std::chrono::system_clock::now()), startSteady_(std::chrono::steady_clock::now()) {}

MediaCheckClock::TimePoint SystemMediaCheckClock::now() {
    return startDate_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::steady_clock::now() - startSteady_);
}

std::chrono::system_clock::duration secondsDuration(double seconds) {
    constexpr double century = 100.0 * 365.25 * 24 * 3600;
    // NaN compares false with both bounds, so it would pass them and reach a cast with no defined
    // result; infinities are caught below.
    if (std::isnan(seconds))
        seconds = 0;
    if (seconds > century)
        seconds = century;
    if (seconds < -century)
        seconds = -century;
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace velloc
