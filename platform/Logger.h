#pragma once
// The application's log: one line per message with its category and level,
// written to standard error unless a sink has been installed. Tests install a
// capture sink to read what was logged. Callers never pass secrets.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::platform {

enum class LogLevel { debug, info, error };

struct LogEntry {
    std::string category;
    LogLevel level = LogLevel::info;
    std::string message;
};

using LogSink = std::function<void(const LogEntry &)>;

// Replace the process's sink; an empty sink restores standard error.
// Returns the sink that was in place.
LogSink setLogSink(LogSink sink);

void log(std::string_view category, LogLevel level, std::string_view message);

// A sink that keeps every entry while it lives, and puts the previous sink
// back when it goes.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogEntry> entries() const;
    bool contains(std::string_view category, LogLevel level, std::string_view message) const;

  private:
    mutable std::mutex lock_;
    std::vector<LogEntry> entries_;
    LogSink previous_;
};

} // namespace velloc::platform
