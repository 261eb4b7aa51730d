/*
 * Holds the menu bar as a fixed table and decides which commands can be used at a given moment.
 * The table carries no enabled state: a caller passes an item's command with the current MenuState
 * to isEnabled, which keeps nothing between calls. Both sides meet only in the Command value, so
 * an item can move to another menu without a change to the rule.
 */
#include "Velloc/app/MainMenu.h"

namespace velloc::app {
namespace {

// Items go to the responder chain unless the entry names the delegate. An empty key means no
// shortcut.
MenuItem item(std::string title, std::string key, Command command, Target target = Target::responderChain) {
    return MenuItem{std::move(title), std::move(key), command, target, false, {}};
}

// Command::none falls to the default case of isEnabled and so counts as enabled; code that walks
// the items has to test the separator flag.
MenuItem separator() {
    return MenuItem{"", "", Command::none, Target::responderChain, true, {}};
}

} // namespace

// Laid out as the desktop's programs with a menu bar lay theirs out: the
// file's commands and Quit under File, the editing commands, find and
// Settings under Edit, help and the program's own information under Help.
const std::vector<Menu> &mainMenu() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Menu> menus{
        {"File",
         {item("Open…", "Ctrl+O", Command::openDocument),
          item("Check Linked Media…", "", Command::checkLinkedMedia), separator(),
          item("Export as PDF…", "Ctrl+E", Command::exportAsPDF), item("Print…", "Ctrl+P", Command::print),
          item("Share…", "", Command::shareReport), separator(),
          item("Close Window", "Ctrl+W", Command::performClose), item("Quit", "Ctrl+Q", Command::terminate)}},
        {"Edit",
         {item("Undo", "Ctrl+Z", Command::undo), item("Redo", "Shift+Ctrl+Z", Command::redo), separator(),
          item("Cut", "Ctrl+X", Command::cut), item("Copy", "Ctrl+C", Command::copy),
          item("Paste", "Ctrl+V", Command::paste), item("Select All", "Ctrl+A", Command::selectAll),
          separator(), item("Copy Report Summary", "Shift+Ctrl+C", Command::copyTurnoverSummary), separator(),
          item("Find…", "Ctrl+F", Command::showFindBar), item("Find Next", "Ctrl+G", Command::findNext),
          item("Find Previous", "Shift+Ctrl+G", Command::findPrevious), separator(),
          item("Settings…", "Ctrl+,", Command::showPreferences, Target::delegate)}},
        {"View",
         {item("Collapse All", "", Command::collapseAllSections),
          item("Expand All", "", Command::expandAllSections), separator(),
          item("Minimize", "Ctrl+M", Command::performMiniaturize)}},
        {"Help",
         {item("Velloc Help", "F1", Command::openHelpGuide, Target::delegate),
          item("Check for Updates…", "", Command::checkForUpdates, Target::delegate), separator(),
          item("About Velloc", "", Command::showAboutPanel, Target::delegate)}},
    };
    return menus;
}

bool isEnabled(Command command, const MenuState &state) {
    switch (command) {
    case Command::collapseAllSections:
    case Command::expandAllSections:
    case Command::showFindBar:
    case Command::findNext:
    case Command::findPrevious:
    case Command::exportAsPDF:
    case Command::shareReport:
    case Command::print:
        return state.reportRendered;
    case Command::copyTurnoverSummary:
        // A rendered report is not enough: without a model there is no kind, and the command stays
        // disabled.
        return state.reportRendered && state.reportKind.has_value();
    case Command::checkLinkedMedia:
        // An empty optional never equals a value, so a missing model disables this command as
        // well.
        return state.reportRendered && state.reportKind == ReportKind::standard && state.hasMediaReferences;
    default:
        // Commands not listed above are enabled in every state, so a new command that needs a
        // report must be given its own case.
        return true;
    }
}

} // namespace velloc::app
