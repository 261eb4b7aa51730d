#pragma once
// The Settings window's content as data: every control in display order with
// its label, value and enabled state, built from the model. Toolkit backings
// draw it; the headless backing prints it.
#include "Velloc/settings/PreferencesModel.h"

#include <string>
#include <vector>

namespace velloc::settings {

struct SettingsViewItem {
    enum Kind { group, text, field, button, checkbox, slider, logoWell, status, error, sectionRow };
    Kind kind = text;
    std::string label;
    // Field text, "on"/"off", the slider's value, or what the logo box shows.
    std::string value;
    bool enabled = true;
    // The section a row stands for.
    std::optional<ReportSection> section;
};

inline constexpr const char *settingsWindowTitle = "Velloc Settings";
inline constexpr const char *accessibilitySettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr const char *restoreConfirmationTitle = "Restore all settings to defaults?";
inline constexpr const char *restoreConfirmationMessage =
    "This removes your report logo and company name, turns off closing Quick Look, looks for linked media "
    "only in "
    "the AAF's folder again, and puts the report sections back in their default order and visibility. The "
    "permission you gave Velloc Quick Look Helper in System Settings stays until you remove it there. It "
    "can't be "
    "undone.";

std::vector<SettingsViewItem> settingsViewItems(const PreferencesModel &model);

// One line per item: indented under its group, the kind, the quoted label,
// the value and "enabled" or "disabled" for every control.
std::string settingsViewText(const std::vector<SettingsViewItem> &items);

// The text of the Settings window over the process's own settings, as the
// headless backing shows it; the helper is not asked anything.
std::string headlessSettingsText();

} // namespace velloc::settings
