#pragma once
// What every route that opens a file hands to the report window: the file,
// the close authority that may have come with it from the preview, and
// whether it came through the preview at all.
#include "quicklook-close/CloseProtocol.h"

#include <filesystem>
#include <optional>

namespace velloc::app {

// The preview's close authority: its nonce and the token the report page
// shows while the report of that file is on screen.
using Handoff = QuickLookClose::Handoff;

struct OpenRequest {
    std::filesystem::path url;
    std::optional<Handoff> handoff;
    bool viaQuickLook = false;
    bool operator==(const OpenRequest &) const = default;
};

} // namespace velloc::app
