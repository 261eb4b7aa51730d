#pragma once
// The desktop's own accessibility settings, where closing the preview is made
// possible: the accessibility bus (AT-SPI) is switched on there. The command
// that opens that panel depends on the desktop and on what is installed.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velloc::settings {

// Finds a program on the PATH; none when it is not installed.
using ProgramFinder = std::function<std::optional<std::string>(const std::string &name)>;
// Whether a file of that name is among the desktop's application entries.
using EntryFinder = std::function<bool(const std::string &entryName)>;

// The command (program and arguments) that opens the accessibility panel of
// the desktop named by `currentDesktops` (XDG_CURRENT_DESKTOP, ':'-separated):
// GNOME's settings program or KDE's, the running desktop's first, then
// whichever is installed. None when neither is.
std::optional<std::vector<std::string>> accessibilitySettingsCommand(const std::string &currentDesktops,
                                                                     const ProgramFinder &findProgram,
                                                                     const EntryFinder &hasEntry);

} // namespace velloc::settings
