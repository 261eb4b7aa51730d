#pragma once
// Where the application keeps its files on this system.
#include <filesystem>
#include <optional>

namespace velloc::platform {

// The user's home folder ($HOME when absolute).
std::optional<std::filesystem::path> homeFolder();

// The per-user folder for the application's own files: $XDG_CONFIG_HOME when
// it is an absolute path, else ".config" in the home folder; none when
// neither is known. Every file the programs keep (settings, defaults, the
// logo, access grants, trust requests) lives under it; without it they store
// nothing and say so, never falling back to a temporary folder.
std::optional<std::filesystem::path> applicationDataFolder();

// The process's temporary folder: $TMPDIR when absolute, else "/tmp".
std::filesystem::path temporaryFolder();

// A temporary folder only this user can enter: $XDG_RUNTIME_DIR when it is a
// real folder owned by the user and closed to others, else "velloc-<uid>" in
// the temporary folder, made when missing and checked the same way; none when
// neither passes (a link, another owner or open permissions are refused).
std::optional<std::filesystem::path> privateTemporaryFolder();

} // namespace velloc::platform
