#pragma once
// Whole-file writes that readers never see half done, for every file the
// programs keep: settings, defaults, the logo, access grants, trust requests.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velloc::platform {

// Replaces `file` with `bytes`. They are written to a new file of a unique
// name in `file`'s own folder, made exclusively and only for this user (so no
// link planted there is followed and no other file is written through),
// synced to the disk, and renamed over `file`; the folder is then synced so
// that the rename lasts too. A link at `file` itself is replaced, never
// followed. A reader sees the old file or the new one, never a part. The
// folder must exist. Returns the failure's description, or none on success;
// `error`, where given, receives the failure's errno value (0 on success).
std::optional<std::string> writeFileAtomically(const std::filesystem::path &file, std::string_view bytes,
                                               int *error = nullptr);

} // namespace velloc::platform
