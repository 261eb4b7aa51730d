/*
 * Work arrives in two stores under one mutex: a list of posted functions and a map of timers.
 * runPending() drains both with the mutex released during each call, so work may post, schedule or
 * cancel. run() repeats that and sleeps until the next timer or a wake-up, while advance() moves a
 * virtual clock instead of sleeping.
 */
#include "platform/MainQueue.h"

#include <chrono>
#include <limits>

namespace velloc::platform {

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void MainQueue::post(Work work) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        posted_.push_back(std::move(work));
    }
    wake_.notify_all();
    if (wakeHandler_)
        wakeHandler_();
}

MainQueue::TimerID MainQueue::schedule(double delay, Work work, bool repeating) {
    TimerID id;
    {
        std::lock_guard<std::mutex> guard(lock_);
        id = nextTimer_++;
        timers_[id] = Timer{clock_.now() + delay, delay, repeating, std::move(work)};
    }
    wake_.notify_all();
    if (wakeHandler_)
        wakeHandler_();
    return id;
}

bool MainQueue::hasDueWork() const {
    std::lock_guard<std::mutex> guard(lock_);
    // With no timers nextDue() is infinity, so the comparison is false.
    return !posted_.empty() || nextDue() <= clock_.now();
}

double MainQueue::secondsUntilNextTimer() const {
    std::lock_guard<std::mutex> guard(lock_);
    const double due = nextDue();
    if (due == std::numeric_limits<double>::infinity())
        return due;
    const double wait = due - clock_.now();
    return wait > 0 ? wait : 0;
}

void MainQueue::cancel(TimerID timer) {
    std::lock_guard<std::mutex> guard(lock_);
    timers_.erase(timer);
}

// The caller must hold lock_, which this does not take itself.
double MainQueue::nextDue() const {
    double due = std::numeric_limits<double>::infinity();
    for (const auto &[id, timer] : timers_)
        if (timer.due < due)
            due = timer.due;
    return due;
}

// Runs the earliest due timer; on equal due times the lower id wins, since the map is ordered by
// id and the comparison is strict.
bool MainQueue::runOneTimer() {
    Work work;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const double now = clock_.now();
        auto earliest = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= now && (earliest == timers_.end() || it->second.due < earliest->second.due))
                earliest = it;
        if (earliest == timers_.end())
            return false;
        // Copied, because a repeating timer stays in the map and its work may cancel it while
        // running.
        work = earliest->second.work;
        // Counts from the old due time, not from now: a 0.5 s timer due at 1.0 but run at 1.2 is
        // next due at 1.5. The 1 ms floor moves a zero interval past the present, so runPending()
        // can finish.
        if (earliest->second.repeating)
            earliest->second.due += earliest->second.interval > 0 ? earliest->second.interval : 1e-3;
        else
            timers_.erase(earliest);
    }
    work();
    return true;
}

bool MainQueue::runPending() {
    bool ran = false;
    for (;;) {
        std::vector<Work> batch;
        {
            std::lock_guard<std::mutex> guard(lock_);
            batch.swap(posted_);
        }
        for (auto &work : batch)
            work();
        // One timer per round, so work that it posts runs before the next timer.
        const bool timer = runOneTimer();
        if (batch.empty() && !timer)
            return ran;
        ran = true;
    }
}

// `clock` must be the one the queue was built with, as due timers are judged by that. From 0 with
// timers at 1 and 3, advancing by 2 stops at 1, runs that timer, then ends at 2.
void MainQueue::advance(VirtualClock &clock, double seconds) {
    const double end = clock.now() + seconds;
    runPending();
    for (;;) {
        double due;
        {
            std::lock_guard<std::mutex> guard(lock_);
            due = nextDue();
        }
        if (due > end || quitRequested())
            break;
        if (due > clock.now())
            clock.set(due);
        runPending();
    }
    if (!quitRequested() && clock.now() < end)
        clock.set(end);
    runPending();
}

void MainQueue::run() {
    while (!quitRequested()) {
        runPending();
        std::unique_lock<std::mutex> guard(lock_);
        // Checked under the lock the wait releases, so work posted since runPending() is not slept
        // through.
        if (quit_ || !posted_.empty())
            continue;
        const double wait = nextDue() - clock_.now();
        if (wait == std::numeric_limits<double>::infinity())
            wake_.wait(guard);
        else if (wait > 0)
            wake_.wait_for(guard, std::chrono::duration<double>(wait));
    }
}

void MainQueue::quit() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
}

bool MainQueue::quitRequested() const {
    std::lock_guard<std::mutex> guard(lock_);
    return quit_;
}

} // namespace velloc::platform
