/*
 * Wraps a WebKit view for an owner that loads pages, runs scripts, receives script messages,
 * prints and takes dropped files. WebKit's signals enter through the static functions of
 * `Callbacks`, which turn them into plain values and call the handlers the owner has set. Script
 * evaluation and printing carry their completion in a heap payload that the final callback takes
 * back and frees. Navigation addresses and page values first pass through `comparableURL` and
 * `jsonOf`, so the owner sees plain paths and JSON. The destructor cuts the signals whose data is
 * this object or one of its slots.
 */
#include "platform/gtk/GtkWebView.h"

#include "platform/JsonNesting.h"
#include "platform/Logger.h"
#include "platform/gtk/CallbackPayload.h"
#include "platform/gtk/PageScheme.h"

#include <cmath>

namespace velloc::platform::gtk {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Passed to the parser as its nesting limit, because the text comes from the page's script and can
// be nested as deep as the script likes.
constexpr int maximumNesting = 256;

// None when the value has no JSON text or the parser turns it down; the callers here make that a
// JSON null.
std::optional<json> jsonOf(JSCValue *value) {
    GText text{jsc_value_to_json(value, 0)};
    if (!text)
        return std::nullopt;
    return parseJSONWithin(text.get(), maximumNesting);
}

// The address the controller compares: a file address, and a page address of
// the program's own scheme, as "file://" and the plain path (WebKit writes it
// escaped), with its fragment kept.
std::string comparableURL(const char *uri) {
    if (!uri)
        return {};
    std::string text = uri;
    if (const auto page = fileOfPageAddress(text))
        return "file://" + page->file.string() + page->fragment;
    if (text.rfind("file:", 0) != 0)
        return text;
    const auto hash = text.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : text.substr(hash);
    GText path{g_filename_from_uri(text.substr(0, hash).c_str(), nullptr, nullptr)};
    // An address GLib cannot turn into a path is passed on unchanged.
    if (!path)
        return text;
    return "file://" + std::string(path.get()) + fragment;
}

// The local files of a dropped file list, in its order; a file with no path
// on this computer (a remote location) is left out.
std::vector<fs::path> droppedFiles(const GValue *value) {
    std::vector<fs::path> found;
    if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
        return found;
    auto *list = static_cast<GdkFileList *>(g_value_get_boxed(value));
    if (!list)
        return found;
    // The list's nodes are ours and its files are not, so only the nodes are freed.
    GSList *files = gdk_file_list_get_files(list);
    for (GSList *at = files; at; at = at->next) {
        GText path{g_file_get_path(G_FILE(at->data))};
        if (path)
            found.emplace_back(path.get());
    }
    g_slist_free(files);
    return found;
}

// Sizes are in points, and a match needs both sides within half a point: 595 by 842 is 0.28 and
// 0.11 away from A4 and gets its name. Turned sides do not match, so 842 by 595 becomes a custom
// size. The caller frees the result.
GtkPaperSize *paperSize(double width, double height) {
    struct Named {
        const char *name;
        double width, height;
    };
    // The standard sizes by name, so dialogs and printers know them.
    for (const Named &named :
         {Named{GTK_PAPER_NAME_A4, 595.28, 841.89}, Named{GTK_PAPER_NAME_LETTER, 612, 792}})
        if (std::fabs(width - named.width) < 0.5 && std::fabs(height - named.height) < 0.5)
            return gtk_paper_size_new(named.name);
    return gtk_paper_size_new_custom("velloc-custom", "Custom", width, height, GTK_UNIT_POINTS);
}

} // namespace

// One per registered name, kept on the heap by `handlers_`, because the signal holds its address
// as data.
struct GtkWebView::HandlerSlot {
    std::string name;
    MessageHandler handler;
};

// Nested in the class so that these callbacks can reach its private members.
struct GtkWebView::Callbacks {
    static void message(WebKitUserContentManager *, JSCValue *value, gpointer data) {
        auto *slot = static_cast<HandlerSlot *>(data);
        // A body that cannot be read as JSON reaches the handler as null, which
        // reads as "not an object".
        json body = jsonOf(value).value_or(json(nullptr));
        if (slot->handler)
            slot->handler(slot->name, body);
    }

    static gboolean decidePolicy(WebKitWebView *, WebKitPolicyDecision *decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        auto *self = static_cast<GtkWebView *>(data);
        // A response decision is not a navigation one, so it must leave before the cast below;
        // FALSE gives it to WebKit's default.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        NavigationAction asked;
        asked.url = comparableURL(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        asked.mainFrame = true;
        asked.opensWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // Only a link the user clicked counts as followed: a page that moves
        // itself, or opens a window, from its own script without a click
        // (however it dresses that up) gets nothing opened.
        asked.linkActivated =
            webkit_navigation_action_is_user_gesture(action) &&
            (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
             webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED);
        const NavigationPolicy policy =
            self->decideNavigation ? self->decideNavigation(asked) : NavigationPolicy::allow;
        if (policy == NavigationPolicy::cancel)
            webkit_policy_decision_ignore(decision);
        else
            webkit_policy_decision_use(decision);
        // TRUE says that the decision has been made here, whether used or ignored.
        return TRUE;
    }

    // WebKit also sends FINISHED after a failed load, so the flag that `loadFailed` sets keeps a
    // failure from being reported as a finish too. A new load clears it.
    static void loadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer data) {
        auto *self = static_cast<GtkWebView *>(data);
        if (event == WEBKIT_LOAD_STARTED)
            self->loadFailed_ = false;
        else if (event == WEBKIT_LOAD_FINISHED && !self->loadFailed_ && self->didFinishNavigation)
            self->didFinishNavigation();
    }

    static gboolean loadFailed(WebKitWebView *, WebKitLoadEvent, gchar *, GError *error, gpointer data) {
        auto *self = static_cast<GtkWebView *>(data);
        // A navigation the policy refused is not a failure of the page.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return FALSE;
        self->loadFailed_ = true;
        if (self->didFailNavigation)
            self->didFailNavigation(error ? error->message : "unknown error");
        // FALSE leaves WebKit to go on with its own handling of the failure.
        return FALSE;
    }

    static gboolean printRequested(WebKitWebView *, WebKitPrintOperation *, gpointer data) {
        // The page's own print goes through the application's print command.
        auto *self = static_cast<GtkWebView *>(data);
        // An unset `canPrint` counts as yes. Whatever the answer, TRUE below keeps WebKit from
        // opening its own print dialog.
        if ((!self->canPrint || self->canPrint()) && self->onPrintRequested)
            self->onPrintRequested();
        return TRUE;
    }

    // Only the desktop's default menu items that act on the page itself.
    static gboolean contextMenu(WebKitWebView *, WebKitContextMenu *menu, WebKitHitTestResult *, gpointer) {
        // Walks a copy, since removing an item changes the menu's own list.
        GList *items = g_list_copy(webkit_context_menu_get_items(menu));
        for (GList *at = items; at; at = at->next) {
            auto *item = static_cast<WebKitContextMenuItem *>(at->data);
            switch (webkit_context_menu_item_get_stock_action(item)) {
            case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
                break;
            default:
                webkit_context_menu_remove(menu, item);
            }
        }
        g_list_free(items);
        return FALSE;
    }
};

// The content manager and the session can be given only while the view is being constructed, hence
// g_object_new. An ephemeral session keeps its data in memory; otherwise none is passed and WebKit
// uses its default session.
GtkWebView::GtkWebView(bool ephemeral) {
    content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto session =
        GObjectPtr<WebKitNetworkSession>::adopt(ephemeral ? webkit_network_session_new_ephemeral() : nullptr);
    view_ = GObjectPtr<WebKitWebView>::sink(
        session ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_.get(),
                                               "network-session", session.get(), nullptr))
                : WEBKIT_WEB_VIEW(
                      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_.get(), nullptr)));
    gtk_widget_set_size_request(GTK_WIDGET(view_.get()), 300, 200);
    gtk_widget_set_hexpand(GTK_WIDGET(view_.get()), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view_.get()), TRUE);
    WebKitSettings *settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(Callbacks::decidePolicy), this);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(Callbacks::loadChanged), this);
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(Callbacks::loadFailed), this);
    g_signal_connect(view_.get(), "print", G_CALLBACK(Callbacks::printRequested), this);
    // `contextMenu` ignores its data, but passing `this` lets the destructor disconnect it with
    // the rest.
    g_signal_connect(view_.get(), "context-menu", G_CALLBACK(Callbacks::contextMenu), this);
    mirror_ = std::make_unique<GtkAccessibleMirror>(GTK_WIDGET(view_.get()));
}

// Each slot is the data of its own signal on the content manager, so it needs its own disconnect;
// a message arriving later would otherwise reach a freed slot.
GtkWebView::~GtkWebView() {
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    for (auto &slot : handlers_)
        g_signal_handlers_disconnect_by_data(content_.get(), slot.get());
}

void GtkWebView::drawWithoutGPU() {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_.get()),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// This and the next two pass straight through to `mirror_`, which the constructor makes last
// because it needs the finished view.
void GtkWebView::mirrorHeading(const std::string &fileName) {
    mirror_->showHeading(fileName);
}

void GtkWebView::mirrorCloseToken(const std::string &token) {
    mirror_->setCloseToken(token);
}

void GtkWebView::mirrorWithdrawCloseToken(const std::string &token) {
    mirror_->withdrawCloseToken(token);
}

void GtkWebView::loadFile(const fs::path &file, const fs::path &readAccessFolder) {
    // The page and the files beside it come from the program's own scheme,
    // which serves that folder and nothing else; the page's content policy
    // then allows exactly those files.
    const auto address = pageAddress(file, readAccessFolder);
    // The failure is reported before this returns, and no load starts.
    if (!address) {
        if (didFailNavigation)
            didFailNavigation("The page " + file.string() + " is not inside " + readAccessFolder.string() +
                              ".");
        return;
    }
    startedLoading_ = true;
    webkit_web_view_load_uri(view_.get(), address->c_str());
}

void GtkWebView::loadHTML(const std::string &html) {
    startedLoading_ = true;
    // With no base address, the page has nothing to resolve relative addresses against.
    webkit_web_view_load_html(view_.get(), html.c_str(), nullptr);
}

namespace {

struct Evaluation {
    std::function<void(const ScriptResult &)> completion;
};

// Turns the outcome into one ScriptResult: an error fills only `error`, undefined leaves `value`
// untouched, and a value that cannot be read as JSON becomes null. Unlike the value in
// `Callbacks::message`, this one is owned here and must be released.
void evaluated(GObject *source, GAsyncResult *result, gpointer data) {
    const auto evaluation = adoptPayload<Evaluation>(data);
    GError *error = nullptr;
    JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    ScriptResult answer;
    if (error) {
        answer.error = error->message;
        g_error_free(error);
    } else if (value) {
        if (!jsc_value_is_undefined(value))
            answer.value = jsonOf(value).value_or(json(nullptr));
        g_object_unref(value);
    }
    if (evaluation->completion)
        evaluation->completion(answer);
}

} // namespace

void GtkWebView::evaluate(const std::string &statement,
                          std::function<void(const ScriptResult &)> completion) {
    // The length goes along, so the statement is not cut at a zero byte. The completion runs
    // later, from `evaluated`.
    webkit_web_view_evaluate_javascript(
        view_.get(), statement.data(), static_cast<gssize>(statement.size()), nullptr, nullptr, nullptr,
        evaluated, handOff(std::make_unique<Evaluation>(Evaluation{std::move(completion)})));
}

// `name` is both the handler's name in the page and the signal's detail, so a slot hears only its
// own messages. The slot's address stays the same when `handlers_` grows, as the vector moves only
// the pointers.
void GtkWebView::addScriptMessageHandler(const std::string &name, MessageHandler handler) {
    auto slot = std::make_unique<HandlerSlot>(HandlerSlot{name, std::move(handler)});
    webkit_user_content_manager_register_script_message_handler(content_.get(), name.c_str(), nullptr);
    const std::string signal = "script-message-received::" + name;
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(Callbacks::message), slot.get());
    handlers_.push_back(std::move(slot));
}

void GtkWebView::addDocumentStartScript(const std::string &script) {
    // Runs in the top frame only, before the page's own scripts. The two null lists put no limit
    // on addresses; the manager keeps its own reference, hence the unref.
    WebKitUserScript *user =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), user);
    webkit_user_script_unref(user);
}

namespace {

// Shared by the two signals of one print: `printFailed` only notes the failure, `printFinished`
// reports it and frees the job.
struct PrintJob {
    std::function<void(bool)> completion;
    bool failed = false;
};

// Borrows the job instead of taking it, because WebKit sends "finished" after "failed" as well.
void printFailed(WebKitPrintOperation *, GError *error, gpointer data) {
    payloadOf<PrintJob>(data).failed = true;
    log("webview", LogLevel::error,
        std::string("print failed: ") + (error ? error->message : "unknown error"));
}

// The last signal of a print, so it drops both the job and the reference to the operation. `data`
// serves only as the key for disconnecting.
void printFinished(WebKitPrintOperation *operation, gpointer data) {
    const auto job = adoptPayload<PrintJob>(data);
    g_signal_handlers_disconnect_by_data(operation, data);
    if (job->completion)
        job->completion(!job->failed);
    g_object_unref(operation);
}

} // namespace

PaperSize GtkWebView::defaultPaperSize() const {
    // The desktop's own choice: the locale's paper.
    GtkPaperSize *paper = gtk_paper_size_new(gtk_paper_size_get_default());
    const PaperSize size{gtk_paper_size_get_width(paper, GTK_UNIT_POINTS),
                         gtk_paper_size_get_height(paper, GTK_UNIT_POINTS)};
    gtk_paper_size_free(paper);
    // The converted size can differ from the constant by a fraction; within half a point the
    // constant itself is returned, so the caller gets its exact numbers.
    if (std::fabs(size.width - PaperSize::a4().width) < 0.5 &&
        std::fabs(size.height - PaperSize::a4().height) < 0.5)
        return PaperSize::a4();
    return size;
}

void GtkWebView::print(const PrintSettings &settings, std::function<void(bool)> completion) {
    // GTK's file printer writes a print without an output address to a file
    // of its own choosing in the home folder: a destination that cannot be
    // written as an address fails here, with nothing written anywhere.
    GText destinationURI{settings.destination && settings.destination->is_absolute()
                             ? g_filename_to_uri(settings.destination->c_str(), nullptr, nullptr)
                             : nullptr};
    // A relative path such as "out.pdf" ends here, while having no destination at all is no error
    // and leaves the printer to GTK.
    if (settings.destination && !destinationURI) {
        log("webview", LogLevel::error,
            "print failed: " + settings.destination->string() + " is not an absolute path to a file");
        // Deferred to the main loop, so the completion does not run while the caller is still
        // inside `print`.
        g_idle_add_once(
            +[](gpointer data) {
                const auto job = adoptPayload<PrintJob>(data);
                if (job->completion)
                    job->completion(false);
            },
            handOff(std::make_unique<PrintJob>(PrintJob{std::move(completion)})));
        return;
    }
    WebKitPrintOperation *operation = webkit_print_operation_new(view_.get());
    GtkPaperSize *paper = paperSize(settings.paperWidth, settings.paperHeight);
    const auto setup = GObjectPtr<GtkPageSetup>::adopt(gtk_page_setup_new());
    gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup.get(), paper);
    gtk_page_setup_set_top_margin(setup.get(), settings.topMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup.get(), settings.bottomMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup.get(), settings.leftMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup.get(), settings.rightMargin, GTK_UNIT_POINTS);
    webkit_print_operation_set_page_setup(operation, setup.get());

    const auto print = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    gtk_print_settings_set_paper_size(print.get(), paper);
    gtk_print_settings_set_orientation(print.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    if (settings.destination) {
        // GTK's own file printer, under the name GTK gives it in this language.
        gtk_print_settings_set_printer(print.get(), g_dgettext("gtk40", "Print to File"));
        gtk_print_settings_set(print.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(print.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, destinationURI.get());
    }
    webkit_print_operation_set_print_settings(operation, print.get());
    // The page setup and the print settings have both taken their own copy by now.
    gtk_paper_size_free(paper);

    gpointer job = handOff(std::make_unique<PrintJob>(PrintJob{std::move(completion)}));
    // Both handlers get the same job and must be connected before the print starts.
    g_signal_connect(operation, "failed", G_CALLBACK(printFailed), job);
    g_signal_connect(operation, "finished", G_CALLBACK(printFinished), job);
    if (settings.showsPrintPanel) {
        // Blocks until the dialog is answered. After a cancel no "finished" comes to free the job
        // and the operation, so that is done here by hand.
        if (webkit_print_operation_run_dialog(operation, parent_) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
            // A cancelled dialog prints nothing and reports nothing.
            g_signal_handlers_disconnect_by_data(operation, job);
            adoptPayload<PrintJob>(job).reset();
            g_object_unref(operation);
        }
    } else {
        webkit_print_operation_print(operation);
    }
}

namespace {

// None without a `droppedReportURL`, and then `dropped` refuses whatever is let go.
std::optional<fs::path> reportFileOf(const GtkWebView &view, const std::vector<fs::path> &files) {
    return view.droppedReportURL ? view.droppedReportURL(files) : std::nullopt;
}

// Answers both "enter" and "motion"; no action tells the desktop that these files would not be
// taken.
GdkDragAction dropMotion(GtkDropTarget *target, double, double, gpointer data) {
    const GValue *value = gtk_drop_target_get_value(target);
    // Until the file list has arrived, the drop may still be one the owner takes.
    if (value && !reportFileOf(*static_cast<GtkWebView *>(data), droppedFiles(value)))
        return static_cast<GdkDragAction>(0);
    return GDK_ACTION_COPY;
}

// Asks again at the drop itself, as the last motion answer may have been given before the files
// were known.
gboolean dropped(GtkDropTarget *, const GValue *value, double, double, gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    const auto file = reportFileOf(*self, droppedFiles(value));
    if (!file)
        return FALSE;
    if (self->onAAFDropped)
        self->onAAFDropped(*file);
    return TRUE;
}

} // namespace

void GtkWebView::installDropTarget(GtkWidget *container) {
    GtkDropTarget *target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    // Loads the file list during the drag; without it `dropMotion` would have no value to judge.
    gtk_drop_target_set_preload(target, TRUE);
    // The capture phase runs on the way down, before the view's own target.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    g_signal_connect(target, "enter", G_CALLBACK(dropMotion), this);
    g_signal_connect(target, "motion", G_CALLBACK(dropMotion), this);
    g_signal_connect(target, "drop", G_CALLBACK(dropped), this);
    // The container takes over the reference to the controller, so nothing is released here.
    gtk_widget_add_controller(container, GTK_EVENT_CONTROLLER(target));
}

} // namespace velloc::platform::gtk
