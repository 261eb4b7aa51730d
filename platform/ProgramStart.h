#pragma once
// Starting another program and leaving it to run: the application a file is
// opened with, the close helper, the desktop's settings.
#include <optional>
#include <string>
#include <vector>

namespace velloc::platform {

// Starts `arguments[0]`, a path, with the other arguments as they are and
// without a shell, and does not wait for it. The program reads nothing from
// this one (its input is /dev/null), gets only the standard output and error
// of this program's descriptors, and is reaped when it ends. Returns why it
// could not be started, or nothing when it was.
std::optional<std::string> startProgram(const std::vector<std::string> &arguments);

} // namespace velloc::platform
