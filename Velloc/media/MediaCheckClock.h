#pragma once
// The time source of a media check run. An interface, so that tests can move
// time forward at will and check the budgets without waiting.
#include <chrono>

namespace velloc {

class MediaCheckClock {
  public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~MediaCheckClock() = default;
    virtual TimePoint now() = 0;
};

// Wall-clock dates that never go backwards: the date at construction plus the
// steady time elapsed since, so a clock change during a run cannot stretch or
// cut its budgets.
class SystemMediaCheckClock final : public MediaCheckClock {
  public:
    SystemMediaCheckClock();
    TimePoint now() override;

  private:
    TimePoint startDate_;
    std::chrono::steady_clock::time_point startSteady_;
};

// `seconds` as a clock duration, with absurd or non-finite values held to a
// century so that adding it to a date cannot overflow.
std::chrono::system_clock::duration secondsDuration(double seconds);

} // namespace velloc
