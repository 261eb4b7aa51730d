#pragma once
// A clip key names one clip of a standard report: its track number, "/",
// and its clip index, both in plain decimal ("2/14"). Findings use sets of
// them to say which clips a problem touches.
#include <cstdint>
#include <set>
#include <string>

namespace velloc {

using ClipKeySet = std::set<std::string>;

inline std::string clipKey(std::int64_t trackIndex, std::int64_t clipIndex) {
    return std::to_string(trackIndex) + "/" + std::to_string(clipIndex);
}

} // namespace velloc
