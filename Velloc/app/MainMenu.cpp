#include "Velloc/app/MainMenu.h"

namespace velloc::app {
namespace {

MenuItem item(std::string title, std::string key, Command command, Target target = Target::responderChain) {
    return MenuItem{std::move(title), std::move(key), command, target, false, {}};
}

MenuItem separator() {
    return MenuItem{"", "", Command::none, Target::responderChain, true, {}};
}

} // namespace

const std::vector<Menu> &mainMenu() {
    static const std::vector<Menu> menus{
        {"",
         {item("About Velloc", "", Command::showAboutPanel, Target::delegate),
          item("Check for Updates…", "", Command::checkForUpdates, Target::delegate), separator(),
          item("Settings…", "Cmd-comma", Command::showPreferences, Target::delegate), separator(),
          item("Hide Velloc", "Cmd-H", Command::hide),
          item("Hide Others", "Option-Cmd-H", Command::hideOtherApplications),
          item("Show All", "", Command::unhideAllApplications), separator(),
          item("Quit Velloc", "Cmd-Q", Command::terminate)}},
        {"File",
         {item("Open…", "Cmd-O", Command::openDocument),
          item("Check Linked Media…", "", Command::checkLinkedMedia), separator(),
          item("Close Window", "Cmd-W", Command::performClose), separator(),
          item("Export as PDF…", "Cmd-E", Command::exportAsPDF), item("Print…", "Cmd-P", Command::print),
          item("Share…", "", Command::shareReport)}},
        {"Edit",
         {item("Undo", "Cmd-Z", Command::undo), item("Redo", "Shift-Cmd-Z", Command::redo), separator(),
          item("Cut", "Cmd-X", Command::cut), item("Copy", "Cmd-C", Command::copy),
          item("Paste", "Cmd-V", Command::paste), separator(),
          item("Copy Report Summary", "Shift-Cmd-C", Command::copyTurnoverSummary), separator(),
          item("Select All", "Cmd-A", Command::selectAll), separator(),
          MenuItem{"Find",
                   "",
                   Command::none,
                   Target::responderChain,
                   false,
                   {item("Find…", "Cmd-F", Command::showFindBar),
                    item("Find Next", "Cmd-G", Command::findNext),
                    item("Find Previous", "Shift-Cmd-G", Command::findPrevious)}}}},
        {"View",
         {item("Collapse All", "", Command::collapseAllSections),
          item("Expand All", "", Command::expandAllSections)}},
        {"Window",
         {item("Minimize", "Cmd-M", Command::performMiniaturize), item("Zoom", "", Command::performZoom),
          separator(), item("Bring All to Front", "", Command::arrangeInFront)}},
        {"Help", {item("Velloc Help", "Cmd-?", Command::openHelpGuide, Target::delegate)}},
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
        return state.reportRendered && state.reportKind.has_value();
    case Command::checkLinkedMedia:
        return state.reportRendered && state.reportKind == ReportKind::standard && state.hasMediaReferences;
    default:
        return true;
    }
}

} // namespace velloc::app
