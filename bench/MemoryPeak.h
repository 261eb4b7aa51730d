// Memory and kernel figures of one read, for the benchmarks that report the
// peak memory of reading a file against the file's size.
//
// The peaks are growth over a baseline, and the baseline is not simply what
// the process had resident before the read: the allocator keeps pages that
// earlier reads freed (with the C library's, a thread arena's top, which
// malloc_trim never gives back, and whatever its dynamic trim threshold lets
// it keep; with jemalloc, pages it has not purged yet), and a read
// reuses them without faulting them in. Measured against the resident size
// just before it, the same read then looked smaller the more was read before
// it in the process (87 MB for the 64,000-clip turnover read first, 55-76 MB
// when it followed the smaller ones). So the baseline is the process's
// resident size before its first measured read, plus what the program holds
// in the heap beyond what it held then (an outcome kept for the projection,
// say): memory that is merely cached by the allocator counts against the read
// that uses it, as it would in a process that had read nothing before.
// The other side of that: work that runs on another thread than the reads
// before it did (the projection, on an outcome read on the parse thread)
// does not use the pages cached in the parse thread's arena, yet they count
// against it (about 10 MB after a 64,000-clip read); run such a benchmark on
// its own (--benchmark_filter) for its own figure.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "platform/ProcessMemory.h"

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
// Reads into a buffer on the stack, so that sampling allocates nothing and
// takes no allocator lock while the read runs.
inline double anonymousBytes() {
    static const double pageBytes = static_cast<double>(::sysconf(_SC_PAGESIZE));
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    unsigned long long size = 0, resident = 0, shared = 0;
    if (std::sscanf(text, "%llu %llu %llu", &size, &resident, &shared) != 3 || shared > resident)
        return 0;
    return static_cast<double>(resident - shared) * pageBytes;
}

// Bytes the program holds in the heap, as its allocator counts them.
inline double heapInUseBytes() {
    return static_cast<double>(velloc::platform::heapBytesInUse().value_or(0));
}

// CPU seconds, user and kernel.
struct CPUTime {
    double user = 0;
    double kernel = 0;
};

inline double seconds(const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Samples anonymous memory on its own thread while it lives. The sampler's
// own CPU time is taken from the process's, so that the kernel time of the
// read is the read's.
class AnonymousPeak {
  public:
    AnonymousPeak()
        : peak_(anonymousBytes()), sampler_([this] {
              while (!stop_.load()) {
                  peak_.store(std::max(peak_.load(), anonymousBytes()));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              rusage own{};
              ::getrusage(RUSAGE_THREAD, &own);
              own_ = {seconds(own.ru_utime), seconds(own.ru_stime)};
          }) {}
    double stop() {
        stop_.store(true);
        sampler_.join();
        return std::max(peak_.load(), anonymousBytes());
    }
    // Valid after stop().
    CPUTime ownTime() const { return own_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_;
    CPUTime own_;
    std::thread sampler_;
};

// What the process holds before its first measured read (see the top).
struct Baseline {
    double resident = 0;
    double anonymous = 0;
    double heapInUse = 0;
};

inline const Baseline &processBaseline() {
    static const Baseline baseline = [] {
        velloc::platform::releaseAllFreedMemory();
        return Baseline{residentBytes("VmRSS"), anonymousBytes(), heapInUseBytes()};
    }();
    return baseline;
}

// The largest growth of resident and of anonymous memory over the reads
// measured so far, in bytes, and the page faults and CPU time of the last one.
struct ReadPeaks {
    double resident = 0;
    double anonymous = 0;
    double pageFaults = 0;
    CPUTime cpu;
};

// Sets the memory counters common to every benchmark that reads a file of
// `fileBytes`; the page faults and CPU time are those of the last read.
inline void setReadCounters(benchmark::State &state, const ReadPeaks &peaks, double fileBytes) {
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peaks.resident / 1e6;
    state.counters["peak_per_file"] = peaks.resident / fileBytes;
    state.counters["anon_peak_MB"] = peaks.anonymous / 1e6;
    state.counters["anon_peak_per_file"] = peaks.anonymous / fileBytes;
    state.counters["page_faults"] = peaks.pageFaults;
    state.counters["user_ms"] = peaks.cpu.user * 1e3;
    state.counters["kernel_ms"] = peaks.cpu.kernel * 1e3;
}

// The figures of the process just before a read.
struct BeforeRead {
    double resident = 0;
    double anonymous = 0;
    rusage usage{};
};

// Hands back what earlier reads freed and takes the figures the read's
// growth is measured from.
inline BeforeRead beforeRead() {
    const Baseline &first = processBaseline();
    velloc::platform::releaseAllFreedMemory(); // what the last round freed leaves the resident set
    const double held = std::max(0.0, heapInUseBytes() - first.heapInUse);
    BeforeRead before{first.resident + held, first.anonymous + held, {}};
    resetPeakResident();
    ::getrusage(RUSAGE_SELF, &before.usage);
    return before;
}

// Adds the figures of the read that `sampler` watched to `peaks`.
inline void afterRead(const BeforeRead &before, AnonymousPeak &sampler, ReadPeaks &peaks) {
    const double anonymousPeak = sampler.stop();
    rusage usageAfter{};
    ::getrusage(RUSAGE_SELF, &usageAfter);
    peaks.anonymous = std::max(peaks.anonymous, anonymousPeak - before.anonymous);
    peaks.resident = std::max(peaks.resident, residentBytes("VmHWM") - before.resident);
    peaks.pageFaults = static_cast<double>((usageAfter.ru_minflt - before.usage.ru_minflt) +
                                           (usageAfter.ru_majflt - before.usage.ru_majflt));
    const CPUTime sampling = sampler.ownTime();
    peaks.cpu.user = seconds(usageAfter.ru_utime) - seconds(before.usage.ru_utime) - sampling.user;
    peaks.cpu.kernel = seconds(usageAfter.ru_stime) - seconds(before.usage.ru_stime) - sampling.kernel;
}

// Runs `read` as the timed part of one benchmark iteration, which must be
// running when this is called; getting the memory figures ready before it is
// not timed. Leaves timing paused, so that the caller can drop the result
// untimed before it resumes.
template <class Read> auto timedRead(benchmark::State &state, ReadPeaks &peaks, Read read) {
    state.PauseTiming();
    const BeforeRead before = beforeRead();
    AnonymousPeak sampler;
    state.ResumeTiming();
    auto result = read();
    state.PauseTiming();
    afterRead(before, sampler, peaks);
    return result;
}

// The same outside a benchmark iteration: `elapsed` gets the read's wall
// time in seconds.
template <class Read> auto measureRead(ReadPeaks &peaks, double &elapsed, Read read) {
    const BeforeRead before = beforeRead();
    AnonymousPeak sampler;
    const auto started = std::chrono::steady_clock::now();
    auto result = read();
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    afterRead(before, sampler, peaks);
    return result;
}

} // namespace velloc::bench
