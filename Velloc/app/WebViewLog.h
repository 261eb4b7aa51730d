#pragma once
// What the report window's sources share: the log they write to, and
// durations as its lines give them.
#include "platform/Logger.h"

#include <cstdio>
#include <string>

namespace velloc::app::webview {

inline constexpr const char *logCategory = "webview";

inline void logLine(platform::LogLevel level, const std::string &message) {
    platform::log(logCategory, level, message);
}

// Seconds as milliseconds with one decimal: "12.5".
inline std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds * 1000);
    return text;
}

} // namespace velloc::app::webview
