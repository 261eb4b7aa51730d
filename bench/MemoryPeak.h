// Memory figures of one read, for the benchmarks that report the peak memory
// of reading a file against the file's size.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace velloc::bench {

// Resident memory in bytes from /proc/self/status ("VmRSS" or "VmHWM").
inline double residentBytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) * 1024.0;
    return 0;
}

// Makes the current resident size the new high-water mark.
inline void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Resident anonymous bytes: resident minus file-backed pages, from statm.
inline double anonymousBytes() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0, shared = 0;
    statm >> size >> resident >> shared;
    return (resident - shared) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Samples anonymous memory on its own thread while it lives.
class AnonymousPeak {
  public:
    AnonymousPeak()
        : peak_(anonymousBytes()), sampler_([this] {
              while (!stop_.load()) {
                  peak_.store(std::max(peak_.load(), anonymousBytes()));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    double stop() {
        stop_.store(true);
        sampler_.join();
        return std::max(peak_.load(), anonymousBytes());
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_;
    std::thread sampler_;
};

// The largest growth of resident and of anonymous memory over the reads
// measured so far, in bytes.
struct ReadPeaks {
    double resident = 0;
    double anonymous = 0;
};

// Runs `read` as the timed part of one benchmark iteration, which must be
// running when this is called; getting the memory figures ready before it is
// not timed. Leaves timing paused, so that the caller can drop the result
// untimed before it resumes.
template <class Read> auto timedRead(benchmark::State &state, ReadPeaks &peaks, Read read) {
    state.PauseTiming();
    ::malloc_trim(0); // what the last round freed leaves the resident set
    const double before = residentBytes("VmRSS");
    const double anonymousBefore = anonymousBytes();
    resetPeakResident();
    AnonymousPeak sampler;
    state.ResumeTiming();
    auto result = read();
    state.PauseTiming();
    peaks.anonymous = std::max(peaks.anonymous, sampler.stop() - anonymousBefore);
    peaks.resident = std::max(peaks.resident, residentBytes("VmHWM") - before);
    return result;
}

} // namespace velloc::bench
