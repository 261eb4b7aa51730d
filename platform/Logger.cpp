/*
 * Routes each message to one process-wide sink, or to standard error when that sink is empty. A
 * mutex guards the sink, which log() copies before calling. LogCapture installs a sink that fills
 * its own list and keeps the one it displaced for its destructor.
 */
#include "platform/Logger.h"

#include <cstdio>

namespace velloc::platform {
namespace {

std::mutex sinkLock;

LogSink &currentSink() {
    static LogSink sink;
    return sink;
}

const char *levelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::error:
        return "error";
    }
    return "info";
}

} // namespace

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> guard(sinkLock);
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void log(std::string_view category, LogLevel level, std::string_view message) {
    LogEntry entry{std::string(category), level, std::string(message)};
    LogSink sink;
    {
        // The lock covers only the copy, so a sink may itself log or replace the sink without
        // deadlocking.
        std::lock_guard<std::mutex> guard(sinkLock);
        sink = currentSink();
    }
    if (sink) {
        sink(entry);
        return;
    }
    std::fprintf(stderr, "velloc[%s] %s: %s\n", entry.category.c_str(), levelName(level),
                 entry.message.c_str());
}

LogCapture::LogCapture() {
    previous_ = setLogSink([this](const LogEntry &entry) {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back(entry);
    });
}

// Nested captures must end in reverse order of creation, otherwise one would reinstall a sink
// pointing at a capture already destroyed.
LogCapture::~LogCapture() {
    setLogSink(std::move(previous_));
}

std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

bool LogCapture::contains(std::string_view category, LogLevel level, std::string_view message) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto &entry : entries_)
        if (entry.category == category && entry.level == level && entry.message == message)
            return true;
    return false;
}

} // namespace velloc::platform
