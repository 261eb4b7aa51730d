#pragma once
// The main queue: work posted from any thread and timers, run one at a time on
// the thread that runs the queue. Time comes from a clock that tests replace
// with a virtual one, so delays are advanced rather than waited for.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace velloc::platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start.
    virtual double now() const = 0;
};

// Wall time of the process.
class SteadyClock : public Clock {
  public:
    double now() const override;
};

// Time that moves only when told to.
class VirtualClock : public Clock {
  public:
    double now() const override { return now_; }
    void set(double seconds) { now_ = seconds; }

  private:
    double now_ = 0;
};

class MainQueue {
  public:
    using Work = std::function<void()>;
    using TimerID = std::uint64_t;

    explicit MainQueue(Clock &clock) : clock_(clock) {}

    // Safe from any thread.
    void post(Work work);
    // Runs `work` once after `delay` seconds, or every `delay` seconds when
    // repeating, until cancelled.
    TimerID schedule(double delay, Work work, bool repeating = false);
    void cancel(TimerID timer);

    // Runs everything due now, including work that it posts; returns whether
    // anything ran.
    bool runPending();
    // Virtual time: moves the clock forward step by step to each timer due
    // within `seconds`, running what is due at each step.
    void advance(VirtualClock &clock, double seconds);
    // Real time: runs until quit() is called.
    void run();
    void quit();
    bool quitRequested() const;

    // For a desktop event loop that runs this queue: called, on the posting
    // thread, whenever work is posted or a timer is added, so the loop can
    // wake; set it before other threads use the queue.
    void setWakeHandler(Work handler) { wakeHandler_ = std::move(handler); }
    // Whether posted work or a due timer is waiting.
    bool hasDueWork() const;
    // Seconds until the earliest timer is due (0 when overdue, infinity when
    // there is none).
    double secondsUntilNextTimer() const;

  private:
    struct Timer {
        double due;
        double interval;
        bool repeating;
        Work work;
    };
    bool runOneTimer();
    double nextDue() const;

    Clock &clock_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Work> posted_;
    std::map<TimerID, Timer> timers_;
    TimerID nextTimer_ = 1;
    bool quit_ = false;
    Work wakeHandler_;
};

} // namespace velloc::platform
