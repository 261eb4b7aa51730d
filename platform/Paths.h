#pragma once
// Where the application keeps its files on this system.
#include <filesystem>
#include <optional>

namespace velloc::platform {

// The user's home folder ($HOME when absolute).
std::optional<std::filesystem::path> homeFolder();

// The per-user folder for the application's own files: $XDG_CONFIG_HOME when
// it is an absolute path, else ".config" in the home folder; none when
// neither is known.
std::optional<std::filesystem::path> applicationDataFolder();

// The process's temporary folder: $TMPDIR when absolute, else "/tmp".
std::filesystem::path temporaryFolder();

} // namespace velloc::platform
