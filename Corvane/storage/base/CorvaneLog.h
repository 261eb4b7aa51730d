#pragma once
// The library's log: short lower-case lines under the subsystem
// "com.kestrine.corvane", one category per area. Lines go to the system log
// (syslog) unless a handler is installed, as tests and tools may do.
#include <functional>
#include <string>

namespace corvane {

enum class LogLevel { debug, info, error };

struct LogLine {
    LogLevel level;
    std::string category;
    std::string message;
};

inline constexpr const char *logSubsystem = "com.kestrine.corvane";

// Writes one line; never throws.
void logLine(LogLevel level, const std::string &category, const std::string &message) noexcept;

// Replaces the destination of every later line; an empty handler restores
// the system log. Returns the previous handler.
using LogHandler = std::function<void(const LogLine &)>;
LogHandler setLogHandler(LogHandler handler);

} // namespace corvane
