#pragma once
// What every route that opens a file hands to the report window: the file,
// the close authority that may have come with it from the preview, and
// whether it came through the preview at all.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velloc::app {

// The preview's close authority: its nonce and the token the report page
// shows while the report of that file is on screen.
struct Handoff {
    std::uint32_t nonce = 0;
    std::string token;
    bool operator==(const Handoff &) const = default;
};

struct OpenRequest {
    std::filesystem::path url;
    std::optional<Handoff> handoff;
    bool viaQuickLook = false;
    bool operator==(const OpenRequest &) const = default;
};

} // namespace velloc::app
