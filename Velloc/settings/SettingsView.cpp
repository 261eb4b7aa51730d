/*
 * Turns the settings model into a flat list of items and that list into plain text.
 * settingsViewItems() reads the editor once and returns a snapshot, so a caller asks again after a
 * change. A group item opens a group that runs until the next group item, and the order of the
 * list is the order on screen. settingsViewText() needs nothing but the list, and
 * headlessSettingsText() chains the two over the shared store.
 */
#include "Velloc/settings/SettingsView.h"

#include <cmath>
#include <sstream>

namespace velloc::settings {
namespace {

// Default stream formatting keeps six significant digits, so log2(1.5) reads 0.584963. The result
// is for reading; code that needs the exact zoom takes it from the model.
std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

const char *kindName(SettingsViewItem::Kind kind) {
    switch (kind) {
    case SettingsViewItem::group:
        return "group";
    case SettingsViewItem::text:
        return "text";
    case SettingsViewItem::field:
        return "field";
    case SettingsViewItem::button:
        return "button";
    case SettingsViewItem::checkbox:
        return "checkbox";
    case SettingsViewItem::slider:
        return "slider";
    case SettingsViewItem::logoWell:
        return "logo-well";
    case SettingsViewItem::status:
        return "status";
    case SettingsViewItem::error:
        return "error";
    case SettingsViewItem::sectionRow:
        return "row";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind lacks a name.
    return "text";
}

bool isControl(SettingsViewItem::Kind kind) {
    switch (kind) {
    case SettingsViewItem::field:
    case SettingsViewItem::button:
    case SettingsViewItem::checkbox:
    case SettingsViewItem::slider:
    case SettingsViewItem::logoWell:
    case SettingsViewItem::sectionRow:
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<SettingsViewItem> settingsViewItems(const SettingsEditor &m) {
    using Item = SettingsViewItem;
    const bool hasLogo = m.brandLogo().has_value();
    const auto &framing = m.framing();
    const QuickLookState state = m.autoClose().quickLookState();
    // Both states mean that the answer about the helper is still open; they become the "spinning"
    // value of the status item below.
    const bool settingUp = state.kind == QuickLookState::checking || state.kind == QuickLookState::waiting;
    std::vector<Item> items;
    auto add = [&items](Item::Kind kind, std::string label, std::string value = {}, bool enabled = true) {
        Item item;
        item.kind = kind;
        item.label = std::move(label);
        item.value = std::move(value);
        item.enabled = enabled;
        items.push_back(std::move(item));
    };
    // Tags the item added last, so a call must directly follow the add() it belongs to.
    auto control = [&items](Item::Control what) { items.back().control = what; };

    add(Item::group, "Report branding");
    add(Item::text, "Show your own logo and company name at the top of the report, on screen and in the "
                    "printed PDF.");
    add(Item::logoWell, hasLogo ? "Report logo placement" : "No logo chosen",
        hasLogo ? "logo, zoom " + number(framing.zoom) + ", offset " + number(framing.offsetX) + " " +
                      number(framing.offsetY)
                : "No logo");
    // The slider works in powers of two: zoom 1 gives 0, zoom 2 gives 1 and zoom 0.5 gives -1.
    // Halving and doubling are thus equally long moves.
    add(Item::slider, "Logo zoom", number(std::log2(framing.zoom)), hasLogo);
    add(Item::field, "Company name", m.brandName());
    add(Item::button, hasLogo ? "Replace Logo…" : "Choose Logo…");
    control(Item::chooseLogo);
    add(Item::button, "Remove Logo", "", hasLogo);
    control(Item::removeLogo);
    add(Item::text, "The box is the space the report reserves. Drag the logo to move it, and use the "
                    "slider to zoom. Double-click the box to reset.");
    // The list is one item longer while there is an error, so items must be found by kind or
    // control and not by position.
    if (m.brandingError())
        add(Item::error, *m.brandingError());

    add(Item::group, autoCloseGroupTitle);
    // Checked in the `on` state alone: while the helper is still being checked or waited for, the
    // box reads "off".
    add(Item::checkbox, autoCloseCheckboxLabel, state.kind == QuickLookState::on ? "on" : "off");
    control(Item::closePreview);
    add(Item::text, autoCloseExplanation);
    add(Item::status, quickLookStatusText(state), settingUp ? "spinning" : "");
    add(Item::text, autoCloseHowToTurnOn);
    add(Item::text, autoCloseTakeAway);
    add(Item::button, openAccessibilitySettingsLabel);
    control(Item::openAccessibilitySettings);

    add(Item::group, "Linked media");
    add(Item::checkbox, "Look for linked media only in the AAF’s folder and the folders inside it",
        m.linkedMediaFolderOnly() ? "on" : "off");
    control(Item::linkedMediaFolderOnly);
    add(Item::text, "The media that came with the AAF is what a turnover delivers. Turn this off to also "
                    "look at the locations the AAF lists — other drives and network servers that may "
                    "only exist on the system that made it. Applies to the app and to the preview.");

    add(Item::group, "Report sections");
    add(Item::text, "Drag to reorder. Check to show a section in the report and its PDF, uncheck to hide "
                    "it. (Clip Events — the full per-event list — is off by default; check it to include "
                    "it.)");
    for (const auto &row : m.rows()) {
        // The label comes from the section and the value from its visibility; the section itself
        // is attached on the next line, so a window need not search by title.
        add(Item::sectionRow, sectionTitle(row.section), row.isVisible ? "on" : "off");
        items.back().section = row.section;
    }
    add(Item::button, "Restore Defaults");
    control(Item::restoreDefaults);
    return items;
}

std::string settingsViewText(const std::vector<SettingsViewItem> &items) {
    std::string out = std::string("window \"") + settingsWindowTitle + "\"\n";
    for (const auto &item : items) {
        out += item.kind == SettingsViewItem::group ? "  " : "    ";
        out += kindName(item.kind);
        out += " \"" + item.label + "\"";
        // An empty field still prints = "", which shows that it is blank; other kinds leave out an
        // empty value.
        if (!item.value.empty() || item.kind == SettingsViewItem::field)
            out += " = \"" + item.value + "\"";
        if (isControl(item.kind))
            out += item.enabled ? " enabled" : " disabled";
        out += "\n";
    }
    return out;
}

std::string headlessSettingsText() {
    // Declared in this order so that the model is destroyed first, then the queue, then the clock.
    // The five empty arguments leave the model without callbacks, and the queue is not run here.
    platform::SteadyClock clock;
    platform::MainQueue queue(clock);
    SettingsEditor model(
        SettingsEditorEnvironment{queue, clock, SettingsStore::shared(), {}, {}, {}, {}, {}});
    return settingsViewText(settingsViewItems(model));
}

} // namespace velloc::settings
