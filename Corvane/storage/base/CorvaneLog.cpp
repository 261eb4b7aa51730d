/*
 * Sends each log line to the installed handler or, when there is none, to syslog. One mutex guards
 * the shared handler, which setLogHandler swaps and logLine copies for each line.
 */
#include "Corvane/storage/base/CorvaneLog.h"

#include <mutex>
#include <syslog.h>

namespace corvane {

namespace {

// Built on first use, so a log call made during static initialization already finds the mutex.
std::mutex &handlerMutex() {
    static std::mutex m;
    return m;
}

LogHandler &currentHandler() {
    static LogHandler h;
    return h;
}

int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return LOG_DEBUG;
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::error:
        return LOG_ERR;
    }
    return LOG_INFO;
}

} // namespace

void logLine(LogLevel level, const std::string &category, const std::string &message) noexcept {
    try {
        LogHandler handler;
        {
            // Only the copy is made under the lock. The handler runs after release, so it may
            // itself log or call setLogHandler without deadlock.
            std::lock_guard<std::mutex> guard(handlerMutex());
            handler = currentHandler();
        }
        if (handler) {
            handler(LogLine{level, category, message});
            return;
        }
        syslog(LOG_USER | syslogPriority(level), "%s [%s] %s", logSubsystem, category.c_str(),
               message.c_str());
    } catch (...) {
        // A log line is never worth a failure.
    }
}

LogHandler setLogHandler(LogHandler handler) {
    std::lock_guard<std::mutex> guard(handlerMutex());
    LogHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

} // namespace corvane
