/*
 * Picks the command line for the accessibility panel by probing for installed programs through the
 * two finders passed in. A desktop list that names KDE puts KDE's program first; otherwise GNOME's
 * is tried first and KDE's last.
 */
#include "Velloc/settings/AccessibilitySettings.h"
#include "Corvane/storage/base/AsciiText.h"

#include <algorithm>
#include <cctype>

namespace velloc::settings {
namespace {

// Each name is lowercased before the comparison, so `wanted` must be in lower case: "X:KDE" gives
// "x" and "kde", and the second matches.
bool names(const std::string &desktops, const std::vector<std::string> &wanted) {
    std::size_t start = 0;
    while (start <= desktops.size()) {
        // Capped at the length because `find` gives npos after the last colon, and npos + 1 would
        // wrap to 0 and start the loop over.
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        const std::string name = corvane::lowercasedASCII(desktops.substr(start, end - start));
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::vector<std::string>> gnome(const ProgramFinder &findProgram, const EntryFinder &hasEntry) {
    auto program = findProgram("gnome-control-center");
    if (!program)
        return std::nullopt;
    // The panel was renamed from "universal-access" to "accessibility"; its
    // application entry tells which one this version has.
    const char *panel = hasEntry("gnome-accessibility-panel.desktop") ? "accessibility" : "universal-access";
    return std::vector<std::string>{*program, panel};
}

std::optional<std::vector<std::string>> kde(const ProgramFinder &findProgram) {
    // The first name found wins, so "systemsettings5" is used only when there is no
    // "systemsettings".
    for (const char *name : {"systemsettings", "systemsettings5"})
        if (auto program = findProgram(name))
            return std::vector<std::string>{*program, "kcm_access"};
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> accessibilitySettingsCommand(const std::string &currentDesktops,
                                                                     const ProgramFinder &findProgram,
                                                                     const EntryFinder &hasEntry) {
    if (names(currentDesktops, {"kde"})) {
        if (auto command = kde(findProgram))
            return command;
    }
    if (auto command = gnome(findProgram, hasEntry))
        return command;
    return kde(findProgram);
}

} // namespace velloc::settings
