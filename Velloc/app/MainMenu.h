#pragma once
// The main menu as data: every item's title, key, command and who handles
// it, in menu-bar order, and the rule that enables each command.
#include "Velloc/report/model/ReportModel.h"

#include <optional>
#include <string>
#include <vector>

namespace velloc::app {

enum class Command {
    none, // a separator, or an item that only opens a submenu
    showAboutPanel,
    checkForUpdates,
    showPreferences,
    terminate,
    openDocument,
    checkLinkedMedia,
    performClose,
    exportAsPDF,
    print,
    shareReport,
    undo,
    redo,
    cut,
    copy,
    paste,
    copyTurnoverSummary,
    selectAll,
    showFindBar,
    findNext,
    findPrevious,
    collapseAllSections,
    expandAllSections,
    performMiniaturize,
    openHelpGuide,
};

enum class Target { delegate, responderChain };

struct MenuItem {
    std::string title; // empty for a separator
    // As the desktop writes a shortcut: modifiers in the order Shift, Ctrl,
    // Alt, each followed by "+", then the key ("Shift+Ctrl+G", "Ctrl+,",
    // "F1"); empty for none.
    std::string key;
    Command command = Command::none;
    Target target = Target::responderChain;
    bool separator = false;
    std::vector<MenuItem> submenu;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// The menus in menu-bar order: File, Edit, View, Help.
const std::vector<Menu> &mainMenu();

// What the enabling rule reads of the report window.
struct MenuState {
    bool reportRendered = false;
    // The current model's report kind, when there is a model.
    std::optional<ReportKind> reportKind;
    bool hasMediaReferences = false;
};

bool isEnabled(Command command, const MenuState &state);

} // namespace velloc::app
