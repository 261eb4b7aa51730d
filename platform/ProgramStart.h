#pragma once
// Starting other programs: the application a file is opened with, the close
// helper, the desktop's settings, and the desktop's own tools (xdg-open,
// xdg-mime). Always without a shell, so nothing in a path or an address can
// become a command.
#include <optional>
#include <string>
#include <vector>

namespace velloc::platform {

// Starts `arguments[0]` (looked up in PATH when it has no "/") with the other
// arguments as they are, and does not wait for it. The program reads nothing
// from this one (its input is /dev/null), gets none of this program's
// descriptors but standard output and error, and is reaped when it ends.
// Returns why it could not be started, or nothing when it was.
std::optional<std::string> startProgram(const std::vector<std::string> &arguments);

// Starts the program as startProgram does, and waits for it: its exit status,
// or none when it could not be started or did not exit by itself. With
// `output`, its standard output is captured (at most 64 KiB are kept);
// without, it goes to /dev/null.
std::optional<int> runProgram(const std::vector<std::string> &arguments, std::string *output = nullptr);

} // namespace velloc::platform
