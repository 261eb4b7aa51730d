/*
 * Checks which command accessibilitySettingsCommand picks for a desktop string and a set of
 * installed programs. Both lookups are passed in as lambdas, so the result depends on the table
 * alone and not on the machine running the test.
 */
#include "Velloc/settings/AccessibilitySettings.h"

#include <gtest/gtest.h>

#include <set>

namespace velloc::settings {
namespace {

TEST(AccessibilitySettings, OpensTheRunningDesktopsPanelOrWhicheverIsInstalled) {
    using Command = std::optional<std::vector<std::string>>;
    struct Case {
        const char *name;
        const char *desktops;
        std::set<std::string> installed;
        bool newGnomePanel;
        Command command;
    };
    const std::vector<std::string> gnome = {"/usr/bin/gnome-control-center", "universal-access"};
    const std::vector<std::string> kde = {"/usr/bin/systemsettings", "kcm_access"};
    // The desktop string may be a colon-separated list and its case does not matter:
    // "ubuntu:GNOME" and "kde" both match. A desktop whose own program is absent gets the other
    // one, so KDE with only gnome-control-center installed yields the GNOME command.
    const Case cases[] = {
        {"GNOME", "ubuntu:GNOME", {"gnome-control-center", "systemsettings"}, false, gnome},
        {"GNOME with the renamed panel",
         "GNOME",
         {"gnome-control-center"},
         true,
         std::vector<std::string>{"/usr/bin/gnome-control-center", "accessibility"}},
        {"KDE before GNOME's program", "KDE", {"gnome-control-center", "systemsettings"}, false, kde},
        {"KDE Plasma 5",
         "kde",
         {"systemsettings5"},
         false,
         std::vector<std::string>{"/usr/bin/systemsettings5", "kcm_access"}},
        {"KDE without its own program", "KDE", {"gnome-control-center"}, false, gnome},
        {"another desktop with KDE's installed", "XFCE", {"systemsettings"}, false, kde},
        {"nothing installed", "GNOME", {}, false, std::nullopt},
        {"no desktop named", "", {}, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto find = [&](const std::string &name) -> std::optional<std::string> {
            if (!c.installed.count(name))
                return std::nullopt;
            return "/usr/bin/" + name;
        };
        // Only this one desktop entry is ever reported present; it switches the GNOME argument
        // from universal-access to accessibility.
        const auto entry = [&](const std::string &name) {
            return c.newGnomePanel && name == "gnome-accessibility-panel.desktop";
        };
        EXPECT_EQ(accessibilitySettingsCommand(c.desktops, find, entry), c.command);
    }
}

} // namespace
} // namespace velloc::settings
