#pragma once
// Whole-file writes that readers never see half done.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velloc::settings {

// Writes `bytes` to a temporary file beside `file` and renames it into place.
// Returns the failure's description, or none on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path &file, std::string_view bytes);

} // namespace velloc::settings
