/*
 * Runs the GTK desktop program: one report window with its menu, find bar, Settings and Help
 * windows. GTK's "activate" and "open" signals lead to `launchOnce`, which builds the window and
 * the delegate the first time; later files go straight to the delegate. Menu actions go through
 * `perform` to the controller, and a timer keeps their enabled state in step with it. All of this
 * state lives in one `Desktop`, whose `tearDown` takes the parts down in dependency order before
 * the application object is released.
 */
#if VELLOC_HAS_GTK
#include "tools/velloc/DesktopApplication.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Velloc/VellocVersion.h"
#include "Velloc/app/AppDelegate.h"
#include "Velloc/app/UpdateChecker.h"
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/gtk/GtkSettingsWindow.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/gtk/CallbackPayload.h"
#include "platform/gtk/FileWatch.h"
#include "platform/gtk/FocusRing.h"
#include "platform/gtk/GtkBacking.h"
#include "tools/velloc/DesktopHelpWindow.h"

#include <iostream>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace gtk = velloc::platform::gtk;
using velloc::app::Command;

// GApplication finds an already running instance by this ID. A start under a different ID would
// not reach that instance and would open a window of its own.
const char *const applicationID = "com.kestrine.velloc";

// The action behind each menu command.
const std::map<Command, const char *> &actionNames() {
    // Built on the first call and kept for the whole run. The names serve both as the actions'
    // names and, after "app.", as the menu items' targets, so `installMenu`, `addItems` and
    // `refreshActions` must all read them from here.
    static const std::map<Command, const char *> names{
        {Command::showAboutPanel, "about"},
        {Command::checkForUpdates, "check-for-updates"},
        {Command::showPreferences, "preferences"},
        {Command::terminate, "quit"},
        {Command::openDocument, "open"},
        {Command::checkLinkedMedia, "check-linked-media"},
        {Command::performClose, "close"},
        {Command::exportAsPDF, "export-pdf"},
        {Command::print, "print"},
        {Command::shareReport, "share"},
        {Command::undo, "undo"},
        {Command::redo, "redo"},
        {Command::cut, "cut"},
        {Command::copy, "copy"},
        {Command::paste, "paste"},
        {Command::copyTurnoverSummary, "copy-summary"},
        {Command::selectAll, "select-all"},
        {Command::showFindBar, "find"},
        {Command::findNext, "find-next"},
        {Command::findPrevious, "find-previous"},
        {Command::collapseAllSections, "collapse-all"},
        {Command::expandAllSections, "expand-all"},
        {Command::performMiniaturize, "minimize"},
        {Command::openHelpGuide, "help"},
    };
    return names;
}

// A menu item's key as GTK reads an accelerator: "Shift+Ctrl+G" ->
// "<Shift><Control>g", "Ctrl+," -> "<Control>comma", "F1" -> "F1".
std::string accelerator(const std::string &key) {
    // An item without a key gives an empty string, which `addItems` takes to mean that no
    // accelerator is to be set.
    if (key.empty())
        return {};
    std::string out;
    std::string rest = key;
    // Each pass takes one modifier off the front. "Shift+Ctrl+G" gives "<Shift>" and leaves
    // "Ctrl+G", then adds "<Control>" and leaves "G", where no plus is found and the loop ends.
    for (;;) {
        const auto plus = rest.find('+');
        // A plus in last place is the key and not a divider: "Ctrl++" is cut once, and the "+"
        // that remains ends the loop.
        if (plus == std::string::npos || plus + 1 >= rest.size())
            break;
        const std::string modifier = rest.substr(0, plus);
        if (modifier == "Ctrl")
            out += "<Control>";
        else if (modifier == "Shift")
            out += "<Shift>";
        else if (modifier == "Alt")
            out += "<Alt>";
        rest = rest.substr(plus + 1);
    }
    if (rest == ",")
        return out + "comma";
    // Only a single character is lowercased. Longer names such as "F1" pass unchanged, since GTK
    // looks key names up with their case.
    if (rest.size() == 1)
        return out + corvane::lowercasedASCII(rest);
    return out + rest;
}

// Everything the running program owns. Members are initialised from top to bottom and destroyed
// from bottom to top, so the order of the declarations is part of the design: a member may use
// only those declared above it, both when it is built and when it is destroyed.
struct Desktop {
    explicit Desktop(const velloc::app::LaunchArguments &arguments) : launch(arguments) {}

    // A reference to the caller's object, which must therefore outlive this `Desktop`;
    // `launchOnce` passes it on to the controller's environment.
    const velloc::app::LaunchArguments &launch;
    GtkApplication *application = nullptr;
    velloc::platform::SteadyClock clock;
    velloc::platform::MainQueue queue{clock};
    std::unique_ptr<gtk::QueueSource> source;
    // Outlives the background work: an update check's transfer uses it.
    velloc::app::CurlHTTPClient http;
    // Joined before the queue goes: the report runs post back to it.
    velloc::platform::ThreadBackgroundWork background;
    velloc::platform::FolderResources resources{velloc::platform::FolderResources::ofRunningProgram(),
                                                std::string(velloc::vellocVersion)};
    // Null until `launchOnce` has made the window, and null again after `tearDown`. It stands
    // above the workspace, alerts, panels and share members because their initialisers read it.
    gtk::GtkReportWindow *windowPointer = nullptr;
    gtk::GtkWorkspace workspace{windowPointer};
    gtk::GtkAlerts alerts{windowPointer};
    gtk::GtkPasteboard pasteboard;
    gtk::GtkPanels panels{windowPointer};
    gtk::GtkShare share{windowPointer};
    // The window is built from the web view, find bar and toast, and the delegate from all four.
    // `tearDown` therefore releases them in the opposite order.
    std::unique_ptr<gtk::GtkWebView> webView;
    std::unique_ptr<gtk::GtkFindBar> findBar;
    std::unique_ptr<gtk::GtkToast> toast;
    std::unique_ptr<gtk::GtkReportWindow> window;
    std::unique_ptr<velloc::app::AppDelegate> delegate;
    // Made on first use; closing it only hides it.
    std::unique_ptr<gtk::GtkSettingsWindow> settingsWindow;
    std::unique_ptr<DesktopHelpWindow> help;
    // The settings and the logo as another program changes them.
    std::unique_ptr<gtk::FileWatch> settingsWatch;
    // Paths and URLs from an "open" signal that came before there was a delegate; `launchOnce`
    // hands them over and empties the list.
    std::vector<std::string> early;
    // The source ID of the menu's refresh timer, or 0 when none is running.
    guint refresh = 0;
    // How the acceptance export ended, when one ran: the program's status.
    std::optional<int> exportStatus;

    // Null before the launch and after `tearDown`, so callers test the result before using it.
    velloc::app::WebViewController *controller() const {
        return delegate ? delegate->webViewController() : nullptr;
    }

    void perform(Command command);
    void closeActiveWindow();
    void showAbout();
    void showSettings();
    bool performWindowFeature(Command command);
    void connectFindBar();
    void refreshActions();
    void installMenu();
    void launchOnce();
    void tearDown();
};

// Opening, the linked media check, find, help and the update check.
bool windowFeature(Command command) {
    switch (command) {
    case Command::openDocument:
    case Command::checkLinkedMedia:
    case Command::showFindBar:
    case Command::findNext:
    case Command::findPrevious:
    case Command::openHelpGuide:
    case Command::checkForUpdates:
        return true;
    default:
        return false;
    }
}

// The result tells whether the command belongs to this group, not whether anything happened: Find
// Next without a controller does nothing and still returns true, which keeps `perform` from
// looking at it again.
bool Desktop::performWindowFeature(Command command) {
    if (!windowFeature(command))
        return false;
    velloc::app::WebViewController *c = controller();
    switch (command) {
    case Command::openDocument:
        if (delegate)
            delegate->presentOpenPanel();
        break;
    case Command::checkLinkedMedia:
        if (c)
            c->chooseDeliveryFolderPanel();
        break;
    case Command::showFindBar:
        if (c)
            c->find().show();
        break;
    case Command::findNext:
        if (c)
            c->find().next();
        break;
    case Command::findPrevious:
        if (c)
            c->find().previous();
        break;
    case Command::openHelpGuide:
        // Made on first use and kept, so a later request shows the same window again.
        if (!help)
            help = std::make_unique<DesktopHelpWindow>(application, workspace, resources);
        help->showHelp();
        break;
    case Command::checkForUpdates:
        // The callback holds `this` and can come long after the menu command has returned;
        // `tearDown` cancels the transfers first for that reason. A missing version is passed as
        // "0".
        velloc::app::UpdateChecker::check(http, background, queue, resources.version().value_or("0"),
                                          [this](const velloc::app::UpdateChecker::Alert &alert) {
                                              velloc::app::UpdateChecker::presentAlert(alert, alerts,
                                                                                       workspace);
                                          });
        break;
    default:
        break;
    }
    return true;
}

// The bar's field and buttons drive the controller's find; the controller's
// state is drawn back into the bar.
void Desktop::connectFindBar() {
    velloc::app::WebViewController *c = controller();
    // Nothing is connected unless both ends exist, which is why `launchOnce` calls this only after
    // making the delegate.
    if (!c || !findBar)
        return;
    // These closures keep the bare controller pointer, so they hold good only while the delegate
    // that provides it is there.
    c->find().onChanged = [this, c] {
        findBar->setVisible(c->find().barVisible(), true);
        findBar->setStatus(c->find().status());
    };
    c->find().onFocusField = [this](bool) { findBar->focusField(); };
    findBar->onTextChanged = [c](const std::string &text) { c->find().fieldTextChanged(text); };
    // Enter in the field goes to `fieldEnter` and not to `next`, so the controller decides what a
    // forward submit means; only the backward direction maps directly to a find step.
    findBar->onSubmit = [c](bool backwards) {
        if (backwards)
            c->find().previous();
        else
            c->find().fieldEnter();
    };
    // Cancelling also moves the keyboard focus to the page, as the field that had it is being
    // closed.
    findBar->onCancel = [this, c] {
        c->find().close();
        if (webView)
            gtk_widget_grab_focus(webView->widget());
    };
}

// Offers the command to `performWindowFeature` first and handles the rest here. A command added to
// this switch also needs a case in `handled`, or its menu item stays disabled.
void Desktop::perform(Command command) {
    if (performWindowFeature(command))
        return;
    velloc::app::WebViewController *c = controller();
    WebKitWebView *view = webView ? WEBKIT_WEB_VIEW(webView->widget()) : nullptr;
    switch (command) {
    case Command::showAboutPanel:
        showAbout();
        break;
    case Command::terminate:
        // Only asks the main loop to end. The windows are released later, when the "shutdown"
        // signal calls `tearDown`.
        g_application_quit(G_APPLICATION(application));
        break;
    case Command::showPreferences:
        showSettings();
        break;
    case Command::performClose:
        closeActiveWindow();
        break;
    case Command::print:
        if (c)
            c->printing().runPrintDialog();
        break;
    case Command::exportAsPDF:
        if (c)
            c->printing().presentExportPanel();
        break;
    case Command::shareReport:
        if (c)
            c->printing().share();
        break;
    case Command::copy:
        // In the find field the command is the field's, not the page's.
        if (window && gtk::performOnFocusedField(window->window(), "clipboard.copy"))
            break;
        // WebKit copies the page's own selection; the program never sees the selected text.
        if (view)
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
        break;
    case Command::selectAll:
        // As with copy, a focused find field takes the command first, so that its text is selected
        // and not the whole report.
        if (window && gtk::performOnFocusedField(window->window(), "selection.select-all"))
            break;
        if (view)
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
    case Command::collapseAllSections:
        if (c)
            c->collapseAllSections();
        break;
    case Command::expandAllSections:
        if (c)
            c->expandAllSections();
        break;
    case Command::copyTurnoverSummary:
        if (c)
            c->copySummaryToPasteboard();
        break;
    case Command::performMiniaturize:
        if (window)
            gtk_window_minimize(window->window());
        break;
    default:
        break;
    }
}

// Close Window closes the window it was chosen in: the Settings or Help
// window (or a dialog) that has the focus, and only the report window, which
// ends the program, when that is the one in front.
void Desktop::closeActiveWindow() {
    GtkWindow *active = gtk_application_get_active_window(application);
    // When GTK reports no active window, the report window is closed, as it is when it is the one
    // in front.
    if (active && (!window || active != window->window()))
        gtk_window_close(active);
    else if (window)
        window->close();
}

// The desktop's standard about window: the application's name, version and
// icon.
void Desktop::showAbout() {
    const std::string version = resources.version().value_or("");
    // The arguments after the parent are pairs of property name and value, read until the closing
    // null; an odd number of them would make GTK take a value for a name.
    gtk_show_about_dialog(window ? window->window() : nullptr, "title", "About Velloc", "program-name",
                          "Velloc", "version", version.c_str(), "logo-icon-name", "velloc", "comments",
                          "Reports on AAF turnovers: tracks, clips, sources and linked media.", nullptr);
}

// The one Settings window: a second request brings the open one forward.
// Its commits go through the shared store, whose notifications the report
// window's controller observes.
void Desktop::showSettings() {
    if (!settingsWindow) {
        std::error_code error;
        // On Linux this link leads to the running binary, so the helper is found beside the
        // program whatever the current folder is.
        const fs::path program = fs::read_symlink("/proc/self/exe", error);
        settingsWindow = std::make_unique<gtk::GtkSettingsWindow>(
            application, queue, clock, velloc::settings::SettingsStore::shared(),
            gtk::GtkSettingsWindow::programLauncher(program.parent_path() / "velloc-quicklook-helper"));
    }
    settingsWindow->show();
}

// Commands this build has no handler for stay disabled.
bool handled(Command command) {
    // Commands of the window group count as handled through the same test that
    // `performWindowFeature` uses. Undo, redo, cut and paste have action names but appear in
    // neither list, so `refreshActions` keeps them disabled.
    if (windowFeature(command))
        return true;
    switch (command) {
    case Command::showAboutPanel:
    case Command::terminate:
    case Command::showPreferences:
    case Command::performClose:
    case Command::print:
    case Command::exportAsPDF:
    case Command::shareReport:
    case Command::copy:
    case Command::selectAll:
    case Command::collapseAllSections:
    case Command::expandAllSections:
    case Command::copyTurnoverSummary:
    case Command::performMiniaturize:
        return true;
    default:
        return false;
    }
}

void Desktop::refreshActions() {
    // Without a controller the rule is asked about a default `MenuState`, so the actions get a
    // definite state even before the report window's delegate exists.
    const velloc::app::MenuState state = controller() ? controller()->menuState() : velloc::app::MenuState{};
    for (const auto &[command, name] : actionNames()) {
        GAction *action = g_action_map_lookup_action(G_ACTION_MAP(application), name);
        if (action)
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action),
                                        handled(command) && velloc::app::isEnabled(command, state));
    }
}

// Turns the items into GMenu sections, calling itself for submenus. A separator is not an item of
// its own in GMenu; the line is drawn between sections. Open, separator, Close thus becomes two
// sections of one item each.
void addItems(Desktop &desktop, GMenu *menu, const std::vector<velloc::app::MenuItem> &items) {
    GMenu *section = g_menu_new();
    for (const auto &item : items) {
        if (item.separator) {
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
            // The menu holds its own reference to the section it was given, so the local one is
            // dropped here before the pointer is set to a new section.
            g_object_unref(section);
            section = g_menu_new();
            continue;
        }
        if (!item.submenu.empty()) {
            GMenu *submenu = g_menu_new();
            addItems(desktop, submenu, item.submenu);
            g_menu_append_submenu(section, item.title.c_str(), G_MENU_MODEL(submenu));
            g_object_unref(submenu);
            continue;
        }
        auto name = actionNames().find(item.command);
        // An item whose command has no entry in `actionNames` is left out of the menu, as there
        // would be no action for it to start.
        if (name == actionNames().end())
            continue;
        // The "app." prefix makes GTK look the action up on the application, where `installMenu`
        // adds it: "open" becomes "app.open".
        const std::string detailed = std::string("app.") + name->second;
        g_menu_append(section, item.title.c_str(), detailed.c_str());
        const std::string accel = accelerator(item.key);
        if (!accel.empty()) {
            // GTK expects a list of accelerators that ends with a null pointer.
            const char *accels[] = {accel.c_str(), nullptr};
            gtk_application_set_accels_for_action(desktop.application, detailed.c_str(), accels);
        }
    }
    // The items after the last separator, or all of them when there was none, are still waiting in
    // the open section and are added here.
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
}

// What an action's handler needs to know. Each action has its own copy, owned by the signal
// connection; the desktop is only pointed to.
struct ActionData {
    Desktop *desktop;
    Command command;
};

// Creates the actions, then the menu bar that names them, then starts the refresh timer. Must run
// once only, as another call would overwrite the ID of the first timer and leave it impossible to
// remove.
void Desktop::installMenu() {
    for (const auto &[command, name] : actionNames()) {
        GSimpleAction *action = g_simple_action_new(name, nullptr);
        // The connection owns the `ActionData`: its destroy callback takes the payload back and
        // frees it when the handler goes away, so nothing else may delete it.
        g_signal_connect_data(
            action, "activate", G_CALLBACK(+[](GSimpleAction *, GVariant *, gpointer data) {
                auto &target = gtk::payloadOf<ActionData>(data);
                target.desktop->perform(target.command);
                // Updates the menu at once, without waiting up to 200 milliseconds for the timer.
                target.desktop->refreshActions();
            }),
            gtk::handOff(std::make_unique<ActionData>(ActionData{this, command})),
            +[](gpointer data, GClosure *) { gtk::adoptPayload<ActionData>(data).reset(); },
            GConnectFlags(0));
        // The action map takes its own reference, so the one from creating the action is given up
        // on the next line.
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
        g_object_unref(action);
    }
    GMenu *bar = g_menu_new();
    for (const auto &menu : velloc::app::mainMenu()) {
        GMenu *items = g_menu_new();
        addItems(*this, items, menu.items);
        g_menu_append_submenu(bar, menu.title.c_str(), G_MENU_MODEL(items));
        g_object_unref(items);
    }
    gtk_application_set_menubar(application, G_MENU_MODEL(bar));
    g_object_unref(bar);
    // New actions start out enabled. This first pass disables those that do not apply before the
    // timer has ticked.
    refreshActions();
    // The enabling rule reads the controller's state, which the page changes
    // at any moment; the menu follows it.
    refresh = g_timeout_add(
        200,
        +[](gpointer data) {
            static_cast<Desktop *>(data)->refreshActions();
            return gboolean(G_SOURCE_CONTINUE);
        },
        this);
}

// Builds the program's parts on the first call; the delegate's existence marks that as done, and
// every later call only brings the window forward. The order matters: the window takes the views,
// and the environment takes the window and the views, so each must exist before it is passed on.
void Desktop::launchOnce() {
    if (delegate) {
        if (window)
            window->present();
        return;
    }
    source = std::make_unique<gtk::QueueSource>(queue);
    gtk::installFocusRing();
    webView = std::make_unique<gtk::GtkWebView>();
    findBar = std::make_unique<gtk::GtkFindBar>();
    toast = std::make_unique<gtk::GtkToast>();
    window = std::make_unique<gtk::GtkReportWindow>(application, *webView, *findBar, *toast);
    windowPointer = window.get();
    installMenu();
    // A missing page is logged and the launch goes on.
    if (!resources.resource("WebUI/index.html"))
        velloc::platform::log("main", velloc::platform::LogLevel::error,
                              "no WebUI/index.html in " + resources.webUIFolder().parent_path().string());
    // Copied to a local so that the quit closure below holds the application pointer itself and
    // does not depend on this `Desktop`.
    GtkApplication *app = application;
    velloc::app::ControllerEnvironment environment{
        queue,
        background,
        *webView,
        *window,
        workspace,
        resources,
        launch,
        velloc::settings::SettingsStore::shared(),
        velloc::app::standardReportBuilder(std::string(velloc::vellocVersion), resources.webUIFolder()),
        [app] { g_application_quit(G_APPLICATION(app)); },
        velloc::platform::homeFolder(),
        nullptr,
        velloc::platform::DesktopServices{&alerts, &pasteboard, &panels, &share, findBar.get(), toast.get(),
                                          &window->hintBanner()},
        velloc::platform::privateTemporaryFolder(),
    };
    delegate = std::make_unique<velloc::app::AppDelegate>(environment);
    delegate->showPreferences = [this] { showSettings(); };
    // The delegate gets the files of the start before it is told that launching has finished.
    delegate->handleIncomingURLs(early);
    early.clear();
    delegate->applicationDidFinishLaunching();
    // Without a controller no export result can be recorded, and the program ends with GTK's own
    // status.
    if (velloc::app::WebViewController *c = controller())
        // The status of a run that made nothing, as the headless run ends too.
        c->printing().onAcceptanceExportFinished = [this](bool written) { exportStatus = written ? 0 : 2; };
    connectFindBar();
    // A logo imported with velloc-settings (or settings changed by another
    // program) reaches the open report as a change made in Settings does.
    settingsWatch = std::make_unique<gtk::FileWatch>(
        std::vector<fs::path>{velloc::settings::SettingsStore::shared().fileURL(),
                              velloc::settings::Branding::logoFile()},
        [] { velloc::settings::SettingsStore::shared().adoptChangesOnDisk(); });
}

void Desktop::tearDown() {
    // A slow update check must not hold the quitting program: its transfer
    // ends now, so the wait for background work below is short.
    http.cancelAll();
    // Removing a source that is already gone makes GLib complain, so the ID is tested here and set
    // to 0 afterwards. `tearDown` runs on "shutdown" and again after the main loop returns, and
    // the second pass must find nothing left to do.
    if (refresh)
        g_source_remove(refresh);
    refresh = 0;
    // The parts that use others go first: the delegate before the window and views its environment
    // refers to, then the window before the toast, find bar and web view it was built from.
    settingsWatch.reset();
    settingsWindow.reset();
    help.reset();
    delegate.reset();
    window.reset();
    windowPointer = nullptr;
    toast.reset();
    findBar.reset();
    webView.reset();
}

} // namespace

// Returns 2 without a display, else the acceptance export's status when one finished (0 if
// written, 2 if not), else what GTK's main loop returned.
int runDesktopApplication(const std::string &program, const std::vector<std::string> &files,
                          const velloc::app::LaunchArguments &launch) {
    // Without a display GTK would only warn and the program would exit 1 with
    // nothing shown; say plainly what happened and what runs without one.
    if (!gtk_init_check()) {
        std::cerr << "velloc: no display to show the window on; use velloc-report FILE.aaf for the report "
                     "(--summary for the plain-text summary), or velloc --headless FILE.aaf\n";
        return 2;
    }
    Desktop desktop(launch);
    // An export runs in a process of its own, whether or not a window is
    // open: it must print its file and answer with the result, and leave the
    // report a user has open as it is. Every other start hands its files to
    // the window already open.
    const bool exporting = !launch.stringValue("VellocExportPDFTo").value_or("").empty();
    desktop.application =
        gtk_application_new(applicationID, GApplicationFlags(G_APPLICATION_HANDLES_OPEN |
                                                             (exporting ? G_APPLICATION_NON_UNIQUE : 0)));
    // GApplication sends "activate" for a start without files. When a second start reaches the
    // instance already running, `launchOnce` finds the delegate and only presents the window.
    g_signal_connect(desktop.application, "activate", G_CALLBACK(+[](GApplication *, gpointer data) {
                         static_cast<Desktop *>(data)->launchOnce();
                     }),
                     &desktop);
    g_signal_connect(desktop.application, "open",
                     G_CALLBACK(+[](GApplication *, GFile **files, int count, const char *, gpointer data) {
                         auto *desktop = static_cast<Desktop *>(data);
                         // Local files by their path; a "velloc" URL, which has none, as
                         // it was given, for the delegate to read.
                         std::vector<std::string> texts;
                         for (int i = 0; i < count; ++i) {
                             // Both calls return new strings that belong to the caller. At most
                             // one is set, and `g_free` accepts null, so both can be freed without
                             // a test.
                             char *path = g_file_get_path(files[i]);
                             char *uri = path ? nullptr : g_file_get_uri(files[i]);
                             if (path || uri)
                                 texts.emplace_back(path ? path : uri);
                             g_free(path);
                             g_free(uri);
                         }
                         // When files start the program there is no delegate to take them yet, so
                         // they wait in `early` until `launchOnce` has made one. With the window
                         // open they go to the delegate directly.
                         if (!desktop->delegate) {
                             desktop->early = texts;
                             desktop->launchOnce();
                         } else {
                             desktop->delegate->handleIncomingURLs(texts);
                             desktop->window->present();
                         }
                     }),
                     &desktop);
    g_signal_connect(desktop.application, "shutdown", G_CALLBACK(+[](GApplication *, gpointer data) {
                         static_cast<Desktop *>(data)->tearDown();
                     }),
                     &desktop);

    // GTK parses these as a command line, so the program's name comes first and the files follow.
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), files.begin(), files.end());
    // Points into the strings of `arguments`, which must not change or go away until the run has
    // ended.
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    // The closing null is not counted in the length passed below: a program with two files gives a
    // count of 3 and an array of 4 pointers.
    argv.push_back(nullptr);
    const int status = g_application_run(G_APPLICATION(desktop.application),
                                         static_cast<int>(arguments.size()), argv.data());
    // The windows are released while the application object they belong to still exists; only then
    // is its reference dropped.
    desktop.tearDown();
    g_object_unref(desktop.application);
    return desktop.exportStatus.value_or(status);
}
#endif
