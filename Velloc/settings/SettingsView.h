#pragma once
// The Settings window's content as data: every control in display order with
// its label, value and enabled state, built from the model. Toolkit backings
// draw it; the headless backing prints it.
#include "Velloc/settings/SettingsEditor.h"

#include <string>
#include <vector>

namespace velloc::settings {

struct SettingsViewItem {
    enum Kind { group, text, field, button, checkbox, slider, logoWell, status, error, sectionRow };
    // What a button or a checkbox does, so a window attaches the action to
    // the control whatever its label says.
    enum Control {
        none,
        chooseLogo,
        removeLogo,
        closePreview,
        openAccessibilitySettings,
        linkedMediaFolderOnly,
        restoreDefaults
    };
    Kind kind = text;
    Control control = none;
    std::string label;
    // Field text, "on"/"off", the slider's value, or what the logo box shows.
    std::string value;
    bool enabled = true;
    // The section a row stands for.
    std::optional<ReportSection> section;
};

inline constexpr const char *settingsWindowTitle = "Velloc Settings";
// The auto-close part of the window: what closing the preview needs here, and
// how to switch it on.
inline constexpr const char *autoCloseGroupTitle = "Preview";
inline constexpr const char *autoCloseCheckboxLabel = "Close the preview after opening in Velloc";
inline constexpr const char *autoCloseExplanation =
    "Optional. Opening a report from the preview works without it. Closing the preview needs the desktop’s "
    "accessibility bus (AT-SPI) to be on, because the preview window is found and closed through it; that is "
    "done by Velloc Preview Helper, a small part of Velloc that runs only for this and quits right after. "
    "The "
    "box stays unchecked until the helper can use the accessibility bus.";
inline constexpr const char *autoCloseHowToTurnOn =
    "To turn the accessibility bus on: in GNOME, open Settings › Accessibility and turn on an assistive "
    "feature, or run “gsettings set org.gnome.desktop.interface toolkit-accessibility true”; in KDE Plasma, "
    "open Accessibility in KDE’s settings program (systemsettings) and turn on the screen reader. Then "
    "check the box again.";
inline constexpr const char *autoCloseTakeAway =
    "You can take this away at any time: Open Accessibility Settings… and turn the accessibility bus off.";
inline constexpr const char *openAccessibilitySettingsLabel = "Open Accessibility Settings…";
// Shown when neither GNOME's nor KDE's settings program is installed.
inline constexpr const char *noAccessibilitySettingsText =
    "This computer has no accessibility settings program that Velloc knows. Turn the accessibility bus "
    "(AT-SPI) on in your desktop’s own settings, then check the box again.";
inline constexpr const char *restoreConfirmationTitle = "Restore all settings to defaults?";
inline constexpr const char *restoreConfirmationMessage =
    "This removes your report logo and company name, turns off closing the preview, looks for linked media "
    "only in the AAF's folder again, and puts the report sections back in their default order and "
    "visibility. The accessibility bus stays as your desktop’s settings have it until you change it there. "
    "It can't be undone.";

std::vector<SettingsViewItem> settingsViewItems(const SettingsEditor &model);

// One line per item: indented under its group, the kind, the quoted label,
// the value and "enabled" or "disabled" for every control.
std::string settingsViewText(const std::vector<SettingsViewItem> &items);

// The text of the Settings window over the process's own settings, as the
// headless backing shows it; the helper is not asked anything.
std::string headlessSettingsText();

} // namespace velloc::settings
