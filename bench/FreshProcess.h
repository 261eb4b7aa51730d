// One program run as a fresh process, measured from outside: wall time, CPU
// time (user and system), page faults and peak resident memory, as the
// person who runs it from a shell pays them. Its output goes to the null
// device.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velloc::bench {

struct ProcessFigures {
    double wall = 0, user = 0, kernel = 0, pageFaults = 0, peakBytes = 0;

    ProcessFigures &operator+=(const ProcessFigures &other) {
        wall += other.wall;
        user += other.user;
        kernel += other.kernel;
        pageFaults += other.pageFaults;
        peakBytes += other.peakBytes;
        return *this;
    }
};

inline double processSeconds(const timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Runs `arguments` (the program first) in a fresh process; nothing when it
// could not run or did not succeed.
inline std::optional<ProcessFigures> runFreshProcess(const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return ProcessFigures{
        .wall = std::chrono::duration<double>(Clock::now() - started).count(),
        .user = processSeconds(usage.ru_utime),
        .kernel = processSeconds(usage.ru_stime),
        .pageFaults = static_cast<double>(usage.ru_minflt + usage.ru_majflt),
        .peakBytes = static_cast<double>(usage.ru_maxrss) * 1024,
    };
}

// Runs `arguments` once per iteration, each run's wall time the iteration's
// time, and states the mean figures of a run as counters; the mean is
// returned for counters of the caller's own.
inline ProcessFigures measureFreshProcesses(benchmark::State &state,
                                            const std::vector<std::string> &arguments) {
    ProcessFigures sum;
    for (auto _ : state) {
        const std::optional<ProcessFigures> figures = runFreshProcess(arguments);
        if (!figures) {
            state.SkipWithError(("could not run " + arguments.front()).c_str());
            break;
        }
        state.SetIterationTime(figures->wall);
        sum += *figures;
    }
    const double runs = std::max<double>(1, static_cast<double>(state.iterations()));
    const ProcessFigures mean{.wall = sum.wall / runs,
                              .user = sum.user / runs,
                              .kernel = sum.kernel / runs,
                              .pageFaults = sum.pageFaults / runs,
                              .peakBytes = sum.peakBytes / runs};
    state.counters["wall_ms"] = mean.wall * 1e3;
    state.counters["user_ms"] = mean.user * 1e3;
    state.counters["kernel_ms"] = mean.kernel * 1e3;
    state.counters["page_faults"] = mean.pageFaults;
    state.counters["peak_MB"] = mean.peakBytes / 1e6;
    return mean;
}

} // namespace velloc::bench
