#pragma once
// Probing one path for a media file: does a regular file exist there, does it
// open for reading, how large is it, and (when it is smaller than expected)
// what its header declares. Only regular files are ever opened, so a device,
// FIFO or socket named by an untrusted recorded path is never touched.
#include "Velloc/media/MediaCheckModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velloc {

using MediaProbe = MediaAvailabilityChecker::Probe;

// The reason text for an errno value: its symbolic name for the errors a
// probe expects, else "errno" followed by the number.
std::string errnoName(int error);

// Probes `path`. The header is read when `forceHeader` is set or the file is
// smaller than `expectedSize`. With `confinedTo` (a folder path with links
// resolved), a file whose opened descriptor lies outside that folder counts
// as missing.
MediaProbe probeFile(const std::string &path, bool forceHeader, std::optional<std::int64_t> expectedSize,
                     const std::optional<std::string> &confinedTo = std::nullopt);

// The probes of one run, so that each path is examined once; a path probed
// without its header is probed again when a later caller needs the header.
class ProbeCache {
  public:
    explicit ProbeCache(std::optional<std::string> confinedTo = std::nullopt)
        : confinedTo_(std::move(confinedTo)) {}

    MediaProbe probe(const std::string &path, std::optional<std::int64_t> expectedSize);

  private:
    std::optional<std::string> confinedTo_;
    std::unordered_map<std::string, MediaProbe> probes_;
};

} // namespace velloc
