/*
 * Connects the program's platform interfaces to GTK and WebKitGTK: the main queue, the web view,
 * the find bar, the toast and hint banner, the report window, and the dialogs, clipboard and
 * sharing. Signals and asynchronous results come in through plain C callbacks, which recover their
 * object from the data pointer and pass the event on to a std::function hook if one is set.
 * One-shot operations put their completion in a small heap struct that the final callback takes
 * back and frees. Everything that touches a widget belongs on the main loop's thread.
 */
#include "platform/gtk/GtkBacking.h"

#include "platform/JsonNesting.h"
#include "platform/Logger.h"
#include "platform/gtk/PageScheme.h"

#include <cmath>
#include <limits>

namespace velloc::platform::gtk {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The deepest nesting accepted in a value from the page; jsonOf checks the text against it before
// parsing.
constexpr int maximumNesting = 256;

// GLib strings freed when they go.
struct GString_ {
    // Made in place around a GLib result and not passed about: a copy would free the same text
    // twice.
    char *text = nullptr;
    ~GString_() { g_free(text); }
};

// Turns a script value into JSON by way of its text. The answer is empty when the value has no
// JSON text (a function, say), is nested too deeply or does not parse; callers choose what that
// means. Parsing runs with exceptions off, so bad text comes back as a discarded value and nothing
// is thrown through WebKit's C frames.
std::optional<json> jsonOf(JSCValue *value) {
    GString_ text{jsc_value_to_json(value, 0)};
    if (!text.text || !nestingWithin(text.text, maximumNesting))
        return std::nullopt;
    json parsed = json::parse(text.text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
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
    GString_ path{g_filename_from_uri(text.substr(0, hash).c_str(), nullptr, nullptr)};
    // An address GLib cannot turn into a file name is compared as it was written.
    if (!path.text)
        return text;
    return "file://" + std::string(path.text) + fragment;
}

// Compares without regard to case, so "A.AAF" counts. The cast to unsigned char matters because
// tolower is undefined for negative values, which the bytes of a non-ASCII name can be where char
// is signed.
bool hasAAFExtension(const fs::path &file) {
    std::string extension = file.extension().string();
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".aaf";
}

// The first .aaf file of a dropped file list.
std::optional<fs::path> firstAAF(const GValue *value) {
    if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
        return std::nullopt;
    auto *list = static_cast<GdkFileList *>(g_value_get_boxed(value));
    if (!list)
        return std::nullopt;
    // The list is ours to free but the files in it are not, hence g_slist_free without releasing
    // the elements. Files with no local path are passed over, and the walk ends at the first
    // match.
    GSList *files = gdk_file_list_get_files(list);
    std::optional<fs::path> found;
    for (GSList *at = files; at && !found; at = at->next) {
        GString_ path{g_file_get_path(G_FILE(at->data))};
        if (path.text && hasAAFExtension(path.text))
            found = fs::path(path.text);
    }
    g_slist_free(files);
    return found;
}

// Sizes are in points, and both sides must lie within half a point of a named size. 595 by 842 is
// A4, being 0.28 and 0.11 away; the same sheet turned on its side matches neither name and becomes
// a custom size. The caller frees the result with gtk_paper_size_free.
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

// ---- main queue ----

namespace {

// GLib allocates this whole struct and hands back a pointer to its first member, so source must
// stay first for the casts below to hold. The queue is borrowed and has to outlive the source.
struct QueueGSource {
    GSource source;
    MainQueue *queue;
};

// Asked before the loop sleeps: TRUE means dispatch without waiting, otherwise timeout says how
// long the sleep may last at most.
gboolean queuePrepare(GSource *source, gint *timeout) {
    MainQueue &queue = *reinterpret_cast<QueueGSource *>(source)->queue;
    if (queue.hasDueWork()) {
        *timeout = 0;
        return TRUE;
    }
    // The wait is rounded up, so 0.0123 seconds becomes 13 ms; rounding down would wake the loop
    // just before the timer is due and make it spin. An infinite wait, with no timer set, becomes
    // -1, GLib's sleep without limit. The cap of 1e9 ms keeps the cast within a gint, and a longer
    // timer is simply looked at again after it.
    const double wait = queue.secondsUntilNextTimer();
    *timeout = std::isinf(wait) ? -1 : static_cast<gint>(std::min(std::ceil(wait * 1000), 1e9));
    return FALSE;
}

// Asked again after the sleep, since a timer may have come due or work may have been posted
// meanwhile.
gboolean queueCheck(GSource *source) {
    return reinterpret_cast<QueueGSource *>(source)->queue->hasDueWork();
}

gboolean queueDispatch(GSource *source, GSourceFunc, gpointer) {
    reinterpret_cast<QueueGSource *>(source)->queue->runPending();
    // Keeps the source attached; returning G_SOURCE_REMOVE would stop the queue after its first
    // run.
    return G_SOURCE_CONTINUE;
}

GSourceFuncs queueFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr, nullptr};

} // namespace

QueueSource::QueueSource(MainQueue &queue) {
    source_ = g_source_new(&queueFuncs, sizeof(QueueGSource));
    reinterpret_cast<QueueGSource *>(source_)->queue = &queue;
    g_source_attach(source_, nullptr);
    // Work posted while the loop sleeps would wait for the old timeout to run out. The wakeup ends
    // the sleep, and the next prepare sees the new work; GLib allows this call from any thread.
    // The handler captures nothing, so it does not depend on this object's lifetime.
    queue.setWakeHandler([] { g_main_context_wakeup(nullptr); });
}

QueueSource::~QueueSource() {
    // Destroying detaches the source from the main context, so the queue is no longer called; the
    // unref then gives back the reference from g_source_new.
    g_source_destroy(source_);
    g_source_unref(source_);
}

// ---- web view ----

struct GtkWebView::HandlerSlot {
    // The signal connection carries this slot's bare address. The slots are held by pointer in
    // handlers_, so their addresses stay the same when the vector grows.
    std::string name;
    MessageHandler handler;
};

struct GtkWebView::Callbacks {
    static void message(WebKitUserContentManager *, JSCValue *value, gpointer data) {
        auto *slot = static_cast<HandlerSlot *>(data);
        // A body that cannot be read as JSON reaches the handler as null, which
        // reads as "not an object".
        json body = jsonOf(value).value_or(json(nullptr));
        if (slot->handler)
            slot->handler(slot->name, body);
    }

    // Translates WebKit's question into a NavigationAction, asks decideNavigation and applies the
    // answer. FALSE leaves a decision to WebKit, as for responses; TRUE says it has been settled
    // here. The response case has to leave first, because its decision object is not a navigation
    // decision and the cast below would not fit it.
    static gboolean decidePolicy(WebKitWebView *, WebKitPolicyDecision *decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        auto *self = static_cast<GtkWebView *>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        NavigationAction asked;
        asked.url = comparableURL(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        asked.mainFrame = true;
        // Only a link the user clicked counts as followed: a page that moves
        // itself, or opens a window, from its own script without a click
        // (however it dresses that up) gets nothing opened.
        asked.linkActivated =
            webkit_navigation_action_is_user_gesture(action) &&
            (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
             webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED);
        // Without a hook, a navigation within the view is allowed.
        const NavigationPolicy policy =
            self->decideNavigation ? self->decideNavigation(asked) : NavigationPolicy::allow;
        // A request for a new window is ignored whatever the hook answers, so no second view is
        // made. The hook has heard of it by then and can act on the address itself.
        if (policy == NavigationPolicy::cancel || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            webkit_policy_decision_ignore(decision);
        else
            webkit_policy_decision_use(decision);
        return TRUE;
    }

    static void loadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer data) {
        auto *self = static_cast<GtkWebView *>(data);
        // WebKit reports a load as finished even after it failed. The flag, cleared at each start
        // and set in loadFailed, keeps such a load from being announced as a success too.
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
        // FALSE lets WebKit go on with its own handling of the failure.
        return FALSE;
    }

    static gboolean printRequested(WebKitWebView *, WebKitPrintOperation *, gpointer data) {
        // The page's own print goes through the application's print command.
        auto *self = static_cast<GtkWebView *>(data);
        // A missing canPrint counts as permission. Either way the handler returns TRUE, which
        // keeps WebKit from opening its own print dialog.
        if ((!self->canPrint || self->canPrint()) && self->onPrintRequested)
            self->onPrintRequested();
        return TRUE;
    }

    // Only the desktop's default menu items that act on the page itself.
    static gboolean contextMenu(WebKitWebView *, WebKitContextMenu *menu, WebKitHitTestResult *, gpointer) {
        // The walk uses a copy because removing an item changes the menu's own list. Separators
        // have no stock action of the kept kinds, so they go with the other items.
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
        // FALSE lets WebKit show the menu with what is left in it.
        return FALSE;
    }
};

GtkWebView::GtkWebView(bool ephemeral) {
    content_ = webkit_user_content_manager_new();
    // The session can be given only while the view is constructed, so the choice is made here for
    // good. An ephemeral one keeps its data in memory and writes none to disk; otherwise the view
    // takes WebKit's default session. The view holds its own reference, so ours is dropped
    // straight after.
    WebKitNetworkSession *session = ephemeral ? webkit_network_session_new_ephemeral() : nullptr;
    view_ =
        session
            ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_,
                                           "network-session", session, nullptr))
            : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_, nullptr));
    if (session)
        g_object_unref(session);
    // A new widget's reference is floating; sinking makes it ours, so the view outlasts removal
    // from its container.
    g_object_ref_sink(view_);
    gtk_widget_set_size_request(GTK_WIDGET(view_), 300, 200);
    gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
    WebKitSettings *settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(Callbacks::decidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(Callbacks::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(Callbacks::loadFailed), this);
    g_signal_connect(view_, "print", G_CALLBACK(Callbacks::printRequested), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(Callbacks::contextMenu), this);
    mirror_ = std::make_unique<GtkAccessibleMirror>(GTK_WIDGET(view_));
}

GtkWebView::~GtkWebView() {
    // The callbacks hold this object and the slots as bare pointers, so they are disconnected
    // before either goes. The message handlers sit on content_ and were connected with a slot as
    // their data, so they are found by slot and not by this object. The mirror is destroyed after
    // this body and still needs the view to unparent from; its own reference keeps the view alive
    // until then.
    g_signal_handlers_disconnect_by_data(view_, this);
    for (auto &slot : handlers_)
        g_signal_handlers_disconnect_by_data(content_, slot.get());
    g_object_unref(view_);
    g_object_unref(content_);
}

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
    // A page outside the folder is reported as failed before this call returns, and no load is
    // started: startedLoading_ keeps its value and WebKit sends no load signals.
    if (!address) {
        if (didFailNavigation)
            didFailNavigation("The page " + file.string() + " is not inside " + readAccessFolder.string() +
                              ".");
        return;
    }
    startedLoading_ = true;
    webkit_web_view_load_uri(view_, address->c_str());
}

void GtkWebView::loadHTML(const std::string &html) {
    startedLoading_ = true;
    // With no base address the page loads as about:blank, so relative links in the HTML have
    // nothing to resolve against.
    webkit_web_view_load_html(view_, html.c_str(), nullptr);
}

namespace {

struct Evaluation {
    std::function<void(const ScriptResult &)> completion;
};

// Takes back the Evaluation that evaluate released and frees it on return. A script error fills
// error alone, an undefined result leaves both fields unset, and a result that cannot be written
// as JSON is given as null.
void evaluated(GObject *source, GAsyncResult *result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation *>(data));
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
    // Owned by the pending call until evaluated runs, since the completion must outlast this
    // function.
    auto *evaluation = new Evaluation{std::move(completion)};
    // The length goes along with the text, so the script is not cut at a zero byte.
    webkit_web_view_evaluate_javascript(view_, statement.data(), static_cast<gssize>(statement.size()),
                                        nullptr, nullptr, nullptr, evaluated, evaluation);
}

void GtkWebView::addScriptMessageHandler(const std::string &name, MessageHandler handler) {
    auto slot = std::make_unique<HandlerSlot>(HandlerSlot{name, std::move(handler)});
    webkit_user_content_manager_register_script_message_handler(content_, name.c_str(), nullptr);
    // The handler's name is the signal's detail, so each slot hears just the messages posted under
    // its own name.
    const std::string signal = "script-message-received::" + name;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(Callbacks::message), slot.get());
    handlers_.push_back(std::move(slot));
}

void GtkWebView::addDocumentStartScript(const std::string &script) {
    // Runs in the top frame before the page's own scripts, and in embedded frames not at all. The
    // two null lists put no limit on addresses. The manager keeps its own reference, hence the
    // unref below.
    WebKitUserScript *user =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, user);
    webkit_user_script_unref(user);
}

namespace {

struct PrintJob {
    std::function<void(bool)> completion;
    bool failed = false;
};

// Notes the failure and leaves the job alone: WebKit sends "finished" after "failed" as well, and
// printFinished reports the outcome and frees the job. Freeing it here would leave that handler
// with a dead pointer.
void printFailed(WebKitPrintOperation *, GError *error, gpointer data) {
    static_cast<PrintJob *>(data)->failed = true;
    log("webview", LogLevel::error,
        std::string("print failed: ") + (error ? error->message : "unknown error"));
}

void printFinished(WebKitPrintOperation *operation, gpointer data) {
    std::unique_ptr<PrintJob> job(static_cast<PrintJob *>(data));
    // Both handlers carry the job's address, so they are disconnected before it is freed on
    // return.
    g_signal_handlers_disconnect_by_data(operation, data);
    if (job->completion)
        job->completion(!job->failed);
    // The reference print kept for the length of the job; nothing may use the operation after
    // this.
    g_object_unref(operation);
}

} // namespace

PaperSize GtkWebView::defaultPaperSize() const {
    // The desktop's own choice: the locale's paper.
    GtkPaperSize *paper = gtk_paper_size_new(gtk_paper_size_get_default());
    const PaperSize size{gtk_paper_size_get_width(paper, GTK_UNIT_POINTS),
                         gtk_paper_size_get_height(paper, GTK_UNIT_POINTS)};
    gtk_paper_size_free(paper);
    // GTK works its sizes out from millimetres: 210 by 297 mm comes to about 595.28 by 841.89
    // points. Within half a point the program's own A4 constant is returned, so rounding does not
    // make A4 look like another size.
    if (std::fabs(size.width - PaperSize::a4().width) < 0.5 &&
        std::fabs(size.height - PaperSize::a4().height) < 0.5)
        return PaperSize::a4();
    return size;
}

// Starts a print job that outlives this call. The operation and the job stay alive until
// printFinished releases both, or until the cancel branch below does. The completion hears true
// when no failure was signalled.
void GtkWebView::print(const PrintSettings &settings, std::function<void(bool)> completion) {
    WebKitPrintOperation *operation = webkit_print_operation_new(view_);
    // One paper object serves both the page setup and the print settings, so the two agree. Both
    // take copies, and it is freed once they are filled.
    GtkPaperSize *paper = paperSize(settings.paperWidth, settings.paperHeight);
    GtkPageSetup *setup = gtk_page_setup_new();
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_page_setup_set_top_margin(setup, settings.topMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, settings.bottomMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, settings.leftMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, settings.rightMargin, GTK_UNIT_POINTS);
    webkit_print_operation_set_page_setup(operation, setup);

    GtkPrintSettings *print = gtk_print_settings_new();
    gtk_print_settings_set_paper_size(print, paper);
    gtk_print_settings_set_orientation(print, GTK_PAGE_ORIENTATION_PORTRAIT);
    // With a destination the job goes to GTK's file printer as a PDF. The printer is chosen by
    // name and the file by URI, since that is the form the setting takes.
    if (settings.destination) {
        // GTK's own file printer, under the name GTK gives it in this language.
        gtk_print_settings_set_printer(print, g_dgettext("gtk40", "Print to File"));
        gtk_print_settings_set(print, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        GString_ uri{g_filename_to_uri(settings.destination->c_str(), nullptr, nullptr)};
        if (uri.text)
            gtk_print_settings_set(print, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.text);
    }
    webkit_print_operation_set_print_settings(operation, print);
    g_object_unref(print);
    g_object_unref(setup);
    gtk_paper_size_free(paper);

    // Connected before printing starts, so an early failure is heard as well. From here the job
    // belongs to the signal handlers.
    auto *job = new PrintJob{std::move(completion)};
    g_signal_connect(operation, "failed", G_CALLBACK(printFailed), job);
    g_signal_connect(operation, "finished", G_CALLBACK(printFinished), job);
    if (settings.showsPrintPanel) {
        // Blocks in a nested main loop until the user answers, so other events are handled
        // meanwhile. Unless cancelled, the dialog itself starts the printing and "finished"
        // follows later.
        if (webkit_print_operation_run_dialog(operation, parent_) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
            // A cancelled dialog prints nothing and reports nothing.
            g_signal_handlers_disconnect_by_data(operation, job);
            delete job;
            g_object_unref(operation);
        }
    } else {
        webkit_print_operation_print(operation);
    }
}

namespace {

// Answers whether a drop here would be taken, on entering and on each move. Zero refuses it, which
// the desktop shows in the pointer.
GdkDragAction dropMotion(GtkDropTarget *target, double, double, gpointer) {
    const GValue *value = gtk_drop_target_get_value(target);
    // Until the file list has arrived, a drop may still be an .aaf file.
    if (value && !firstAAF(value))
        return static_cast<GdkDragAction>(0);
    return GDK_ACTION_COPY;
}

gboolean dropped(GtkDropTarget *, const GValue *value, double, double, gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    // Looked up afresh, since dropMotion may have agreed before the list had arrived. FALSE tells
    // the source that the drop was not accepted.
    auto file = firstAAF(value);
    if (!file)
        return FALSE;
    if (self->onAAFDropped)
        self->onAAFDropped(*file);
    return TRUE;
}

} // namespace

void GtkWebView::installDropTarget(GtkWidget *container) {
    GtkDropTarget *target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    // Preloading fetches the file list while the pointer is still moving; without it dropMotion
    // would have no value to judge and would accept every file list until the drop.
    gtk_drop_target_set_preload(target, TRUE);
    // The capture phase runs on the way down, before the view's own target.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    g_signal_connect(target, "enter", G_CALLBACK(dropMotion), this);
    g_signal_connect(target, "motion", G_CALLBACK(dropMotion), this);
    g_signal_connect(target, "drop", G_CALLBACK(dropped), this);
    // The container takes over the controller, so there is no unref here.
    gtk_widget_add_controller(container, GTK_EVENT_CONTROLLER(target));
}

// ---- find bar and toast ----

GtkFindBar::GtkFindBar() {
    bar_ = gtk_search_bar_new();
    // Sinks the floating reference, so the bar stays valid whether or not it sits in a window. The
    // widgets inside belong to it, and entry_ and status_ are plain pointers into that tree.
    g_object_ref_sink(bar_);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    entry_ = gtk_search_entry_new();
    gtk_widget_set_size_request(entry_, 280, -1);
    status_ = gtk_label_new("");
    gtk_widget_add_css_class(status_, "dim-label");
    gtk_box_append(GTK_BOX(box), entry_);
    gtk_box_append(GTK_BOX(box), status_);
    // Previous and next, as Shift-Return and Return in the field do.
    struct Step {
        const char *icon;
        const char *tip;
        bool backwards;
    };
    const Step steps[] = {{"go-up-symbolic", "Find Previous", true},
                          {"go-down-symbolic", "Find Next", false}};
    for (const Step &step : steps) {
        GtkWidget *button = gtk_button_new_from_icon_name(step.icon);
        gtk_widget_set_tooltip_text(button, step.tip);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, step.tip, -1);
        // The direction is stored on the button itself, so one handler serves both. Forward is 0,
        // which reads back as a null pointer; backward is 1 and reads back as non-null.
        g_object_set_data(G_OBJECT(button), "velloc-backwards", GINT_TO_POINTER(step.backwards ? 1 : 0));
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton *button, gpointer self) {
                             auto *bar = static_cast<GtkFindBar *>(self);
                             if (bar->onSubmit)
                                 bar->onSubmit(g_object_get_data(G_OBJECT(button), "velloc-backwards") !=
                                               nullptr);
                         }),
                         this);
        gtk_box_append(GTK_BOX(box), button);
    }
    gtk_search_bar_set_child(GTK_SEARCH_BAR(bar_), box);
    // Ties the entry to the bar, so the bar gives it the focus on opening and clears it on
    // closing.
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_), GTK_EDITABLE(entry_));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_), TRUE);

    // This signal comes at each edit, whereas the entry's "search-changed" waits for a pause in
    // the typing.
    g_signal_connect(entry_, "changed", G_CALLBACK(textChanged), this);
    g_signal_connect(entry_, "activate", G_CALLBACK(+[](GtkSearchEntry *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         if (bar->onSubmit)
                             bar->onSubmit(false);
                     }),
                     this);
    // These two are the search entry's own key bindings for stepping through matches; they take
    // the same route as the buttons.
    g_signal_connect(entry_, "next-match", G_CALLBACK(+[](GtkSearchEntry *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         if (bar->onSubmit)
                             bar->onSubmit(false);
                     }),
                     this);
    g_signal_connect(entry_, "previous-match", G_CALLBACK(+[](GtkSearchEntry *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         if (bar->onSubmit)
                             bar->onSubmit(true);
                     }),
                     this);
    g_signal_connect(entry_, "stop-search", G_CALLBACK(+[](GtkSearchEntry *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         if (bar->onCancel)
                             bar->onCancel();
                     }),
                     this);
    // Shift-Return searches backwards.
    GtkEventController *keys = gtk_event_controller_key_new();
    g_signal_connect(
        keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey *, guint key, guint, GdkModifierType state, gpointer self) {
            auto *bar = static_cast<GtkFindBar *>(self);
            // TRUE stops the key here. If it went on, the entry would also activate and search
            // forwards right after the backward step. A plain Return passes through and reaches
            // "activate".
            if ((key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) && (state & GDK_SHIFT_MASK)) {
                if (bar->onSubmit)
                    bar->onSubmit(true);
                return gboolean(TRUE);
            }
            return gboolean(FALSE);
        }),
        this);
    gtk_widget_add_controller(entry_, keys);
    // The bar's close button.
    g_signal_connect(bar_, "notify::search-mode-enabled",
                     G_CALLBACK(+[](GObject *, GParamSpec *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         // The property changes when setVisible runs too, so the flag separates
                         // the program's own changes from the user closing the bar. Opening is
                         // ignored as well: it is a close by the user that cancels the search.
                         if (!bar->settingVisibility_ && !bar->isVisible() && bar->onCancel)
                             bar->onCancel();
                     }),
                     this);
}

void GtkFindBar::textChanged(GtkEditable *editable, gpointer self) {
    auto *bar = static_cast<GtkFindBar *>(self);
    // Text set by setText is not reported, or code that fills the field in answer to a change
    // would set off another search.
    if (!bar->settingText_ && bar->onTextChanged)
        bar->onTextChanged(gtk_editable_get_text(editable));
}

void GtkFindBar::setVisible(bool visible, bool animated) {
    // The search mode's notification is sent from inside the call below, so a flag held around
    // that call is enough to mark it as the program's own.
    settingVisibility_ = true;
    // The search bar has no switch for its animation, so the revealer inside it is given a
    // duration of 0 for this one change and then its old duration back. If the first child is not
    // a revealer, the bar just opens or closes with its usual animation.
    GtkWidget *revealer = gtk_widget_get_first_child(bar_);
    const guint duration =
        GTK_IS_REVEALER(revealer) ? gtk_revealer_get_transition_duration(GTK_REVEALER(revealer)) : 0;
    if (!animated && GTK_IS_REVEALER(revealer))
        gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), 0);
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), visible);
    if (!animated && GTK_IS_REVEALER(revealer))
        gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), duration);
    settingVisibility_ = false;
}

bool GtkFindBar::isVisible() const {
    return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_));
}

std::string GtkFindBar::text() const {
    return gtk_editable_get_text(GTK_EDITABLE(entry_));
}

void GtkFindBar::setText(const std::string &text) {
    settingText_ = true;
    gtk_editable_set_text(GTK_EDITABLE(entry_), text.c_str());
    settingText_ = false;
}

void GtkFindBar::setStatus(const std::string &status) {
    gtk_label_set_text(GTK_LABEL(status_), status.c_str());
}

void GtkFindBar::focusField() {
    gtk_widget_grab_focus(entry_);
    // Selects the whole text, so that typing replaces the last search. It comes after the focus is
    // taken, as gaining the focus can change the selection.
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

GtkToast::GtkToast() {
    revealer_ = gtk_revealer_new();
    g_object_ref_sink(revealer_);
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    gtk_widget_set_halign(revealer_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(revealer_, GTK_ALIGN_START);
    // The toast lies over the page; as it is no target, clicks and scrolling go through to the
    // page beneath.
    gtk_widget_set_can_target(revealer_, FALSE);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_widget_add_css_class(frame, "app-notification");
    label_ = gtk_label_new("");
    gtk_widget_set_margin_start(label_, 14);
    gtk_widget_set_margin_end(label_, 14);
    gtk_widget_set_margin_top(label_, 8);
    gtk_widget_set_margin_bottom(label_, 8);
    gtk_frame_set_child(GTK_FRAME(frame), label_);
    gtk_revealer_set_child(GTK_REVEALER(revealer_), frame);
}

void GtkToast::show(const std::string &text) {
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
}

void GtkToast::hide() {
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
}

bool GtkToast::isVisible() const {
    // Reads the state asked for and not the animation: false as soon as hide is called, though the
    // toast may still be sliding away.
    return gtk_revealer_get_reveal_child(GTK_REVEALER(revealer_));
}

bool performOnFocusedField(GtkWindow *window, const char *action) {
    GtkWidget *focus = window ? gtk_window_get_focus(window) : nullptr;
    // The field's text itself has the focus inside an entry.
    if (!focus || !GTK_IS_TEXT(focus))
        return false;
    return gtk_widget_activate_action(focus, action, nullptr);
}

GtkHintBanner::GtkHintBanner() {
    revealer_ = gtk_revealer_new();
    g_object_ref_sink(revealer_);
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_top(box, 6);
    gtk_widget_set_margin_bottom(box, 6);
    gtk_widget_set_margin_start(box, 14);
    gtk_widget_set_margin_end(box, 14);
    label_ = gtk_label_new("");
    gtk_widget_add_css_class(label_, "dim-label");
    // A long message is cut with an ellipsis, which keeps it from forcing the window wider.
    // Together with the expanding label this leaves both buttons at the right-hand end.
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_widget_set_hexpand(label_, TRUE);
    primary_ = gtk_button_new();
    secondary_ = gtk_button_new();
    gtk_box_append(GTK_BOX(box), label_);
    gtk_box_append(GTK_BOX(box), primary_);
    gtk_box_append(GTK_BOX(box), secondary_);
    g_signal_connect(primary_, "clicked", G_CALLBACK(+[](GtkButton *, gpointer self) {
                         auto *banner = static_cast<GtkHintBanner *>(self);
                         if (banner->onPrimary)
                             banner->onPrimary();
                     }),
                     this);
    g_signal_connect(secondary_, "clicked", G_CALLBACK(+[](GtkButton *, gpointer self) {
                         auto *banner = static_cast<GtkHintBanner *>(self);
                         if (banner->onSecondary)
                             banner->onSecondary();
                     }),
                     this);
    gtk_revealer_set_child(GTK_REVEALER(revealer_), box);
}

void GtkHintBanner::show(const std::string &message, const std::string &primaryButton,
                         const std::string &secondaryButton) {
    // All the texts are set before the banner is revealed, so it does not slide in with the
    // wording of an earlier hint.
    gtk_label_set_text(GTK_LABEL(label_), message.c_str());
    gtk_button_set_label(GTK_BUTTON(primary_), primaryButton.c_str());
    gtk_button_set_label(GTK_BUTTON(secondary_), secondaryButton.c_str());
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
}

void GtkHintBanner::hide() {
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
}

bool GtkHintBanner::isShown() const {
    return gtk_revealer_get_reveal_child(GTK_REVEALER(revealer_));
}

// ---- report window ----

namespace {

// 832 points wide and 0.9 of the monitor's height, as far as GTK lets a
// window choose: the window manager places it.
void defaultSize(GtkWindow *window) {
    // Used when no monitor is listed or its height is not positive. Otherwise the first in the
    // list decides: a monitor 1080 high gives 972.
    int height = 900;
    GListModel *monitors = gdk_display_get_monitors(gdk_display_get_default());
    if (monitors && g_list_model_get_n_items(monitors) > 0) {
        auto *monitor = static_cast<GdkMonitor *>(g_list_model_get_item(monitors, 0));
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        if (geometry.height > 0)
            height = static_cast<int>(0.9 * geometry.height);
        g_object_unref(monitor);
    }
    gtk_window_set_default_size(window, 832, height);
}

} // namespace

GtkReportWindow::GtkReportWindow(GtkApplication *application, GtkWebView &webView, GtkFindBar &findBar,
                                 GtkToast &toast) {
    window_ = GTK_WINDOW(gtk_application_window_new(application));
    // GTK drops its own reference when a window is destroyed, which happens when the user closes
    // it. This one keeps window_ valid until the destructor.
    g_object_ref(window_);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), TRUE);
    defaultSize(window_);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // From top to bottom: hint banner, find bar, then the page with the toast over it. Banner and
    // find bar push the page down when they open; the toast covers it. The overlay expands and so
    // takes the height the bars leave.
    gtk_box_append(GTK_BOX(box), hintBanner_.widget());
    gtk_box_append(GTK_BOX(box), findBar.widget());
    GtkWidget *overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), webView.widget());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), toast.widget());
    gtk_widget_set_vexpand(overlay, TRUE);
    gtk_box_append(GTK_BOX(box), overlay);
    gtk_window_set_child(window_, box);
    // No widget passes its keys to the bar, so typing in the page does not open the search by
    // itself.
    gtk_search_bar_set_key_capture_widget(GTK_SEARCH_BAR(findBar.widget()), nullptr);
    webView.installDropTarget(overlay);
    webView.setParentWindow(window_);
    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow *, gpointer self) {
                         auto *window = static_cast<GtkReportWindow *>(self);
                         if (window->onClose)
                             window->onClose();
                         // FALSE lets GTK go on and destroy the window once onClose has run; TRUE
                         // would keep it open.
                         return FALSE;
                     }),
                     this);
}

GtkReportWindow::~GtkReportWindow() {
    // The close handler carries this object's address and is removed first. Destroying the window
    // then takes it off the screen and releases its children; our own reference goes last, because
    // the call before still needs the pointer.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void GtkReportWindow::setTitle(const std::string &title) {
    title_ = title;
    gtk_window_set_title(window_, title.c_str());
}

void GtkReportWindow::setRepresentedFile(const std::optional<fs::path> &file) {
    // GTK's title bar has no file icon; the file is kept for those who ask.
    file_ = file;
}

void GtkReportWindow::present() {
    gtk_window_present(window_);
}

void GtkReportWindow::close() {
    // Takes the same route as the title bar's close button, through "close-request", so onClose
    // runs here too.
    gtk_window_close(window_);
}

// ---- workspace, dialogs, pasteboard, panels, share ----

void GtkWorkspace::openURL(const std::string &url) {
    GError *error = nullptr;
    // A failed launch is logged and goes no further; the caller gets no answer.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        log("main", LogLevel::error, "could not open " + url + ": " + (error ? error->message : ""));
        g_clear_error(&error);
    }
}

void GtkWorkspace::activate() {
    if (window_)
        window_->present();
}

namespace {

struct Answer {
    std::function<void(int)> completion;
};

} // namespace

// Answers later through the response signal, with the button's index in the alert. The parent may
// be null while there is no report window, and the dialog then stands alone.
void GtkAlerts::show(const Alert &alert, std::function<void(int button)> completion) {
    GtkMessageType type = alert.style == Alert::Style::critical  ? GTK_MESSAGE_ERROR
                          : alert.style == Alert::Style::warning ? GTK_MESSAGE_WARNING
                                                                 : GTK_MESSAGE_INFO;
    GtkWidget *dialog =
        gtk_message_dialog_new(window_ ? window_->window() : nullptr,
                               static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
    if (!alert.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 alert.informativeText.c_str());
    const std::vector<std::string> buttons =
        alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    // GTK puts the last button added at the default place.
    for (std::size_t i = buttons.size(); i-- > 0;)
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *dialog, int response, gpointer data) {
                         std::unique_ptr<Answer> answer(static_cast<Answer *>(data));
                         gtk_window_destroy(GTK_WINDOW(dialog));
                         // A dismissal without a button has a negative response and counts as
                         // button 0.
                         if (answer->completion)
                             answer->completion(response >= 0 ? response : 0);
                     }),
                     new Answer{std::move(completion)});
    gtk_window_present(GTK_WINDOW(dialog));
}

bool GtkPasteboard::setString(const std::string &text) {
    GdkDisplay *display = gdk_display_get_default();
    if (!display)
        return false;
    // The clipboard takes a copy of the text, so the caller's string need not last.
    gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
    return true;
}

namespace {

struct ClipboardRead {
    std::function<void(std::optional<std::string>)> completion;
};

} // namespace

// Without a display the completion runs before this call returns; otherwise it runs later on the
// main loop, so callers must be ready for both. A failed read, or a clipboard with no text on it,
// gives nullopt, while an empty text comes as an empty string.
void GtkPasteboard::readString(std::function<void(std::optional<std::string>)> completion) {
    GdkDisplay *display = gdk_display_get_default();
    if (!display) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    gdk_clipboard_read_text_async(
        gdk_display_get_clipboard(display), nullptr,
        +[](GObject *clipboard, GAsyncResult *result, gpointer data) {
            std::unique_ptr<ClipboardRead> read(static_cast<ClipboardRead *>(data));
            GError *error = nullptr;
            char *text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, &error);
            std::optional<std::string> found;
            if (text)
                found = std::string(text);
            g_free(text);
            g_clear_error(&error);
            if (read->completion)
                read->completion(found);
        },
        new ClipboardRead{std::move(completion)});
}

namespace {

// Takes extensions without their dot. "aaf" and "xml" make one filter named "*.aaf, *.xml" that
// accepts either; an empty list adds no filter, so every file is shown.
void addFilter(GtkFileChooser *chooser, const std::vector<std::string> &extensions) {
    if (extensions.empty())
        return;
    GtkFileFilter *filter = gtk_file_filter_new();
    std::string name;
    for (const auto &extension : extensions) {
        // Suffixes match without regard to case.
        gtk_file_filter_add_suffix(filter, extension.c_str());
        name += (name.empty() ? "" : ", ") + std::string("*.") + extension;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
}

// Empty for a missing file and for one with no local path, such as some network locations. The
// file stays the caller's to release.
std::optional<fs::path> pathOf(GFile *file) {
    if (!file)
        return std::nullopt;
    GString_ path{g_file_get_path(file)};
    if (!path.text)
        return std::nullopt;
    return fs::path(path.text);
}

struct OpenAnswer {
    std::function<void(std::optional<std::vector<fs::path>>)> completion;
};
struct SaveAnswer {
    std::function<void(std::optional<fs::path>)> completion;
};

} // namespace

// Shows the panel and returns at once; the completion hears the chosen paths later. A native
// chooser is no widget and no window owns it, so the reference from its creation is kept until the
// response handler drops it.
void GtkPanels::runOpenPanel(const OpenPanelOptions &options,
                             std::function<void(std::optional<std::vector<fs::path>>)> completion) {
    // The chooser has no place for a message but its title.
    const std::string &title = options.title.empty() ? options.message : options.title;
    GtkFileChooserNative *native = gtk_file_chooser_native_new(
        title.c_str(), window_ ? window_->window() : nullptr,
        options.chooseFolders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        options.prompt.empty() ? nullptr : options.prompt.c_str(), nullptr);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, options.allowsMultipleSelection);
    gtk_file_chooser_set_create_folders(chooser, options.canCreateFolders);
    addFilter(chooser, options.allowedExtensions);
    if (options.initialFolder) {
        GFile *folder = g_file_new_for_path(options.initialFolder->c_str());
        gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
        g_object_unref(folder);
    }
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog *dialog, int response, gpointer data) {
                         std::unique_ptr<OpenAnswer> answer(static_cast<OpenAnswer *>(data));
                         std::optional<std::vector<fs::path>> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             chosen.emplace();
                             GListModel *files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
                             for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                                 auto *file = static_cast<GFile *>(g_list_model_get_item(files, i));
                                 if (auto path = pathOf(file))
                                     chosen->push_back(*path);
                                 g_object_unref(file);
                             }
                             g_object_unref(files);
                             // A choice without a single local path is reported like a cancelled
                             // panel, so a caller that gets a list can rely on at least one entry.
                             if (chosen->empty())
                                 chosen.reset();
                         }
                         // Released after the files have been read from it, and before the
                         // completion, which may open another panel.
                         g_object_unref(dialog);
                         if (answer->completion)
                             answer->completion(chosen);
                     }),
                     new OpenAnswer{std::move(completion)});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Lives and answers as the open panel does: shown without blocking, kept by its one reference,
// released in the response handler. The answer is empty on cancel and when the chosen place has no
// local path.
void GtkPanels::runSavePanel(const SavePanelOptions &options,
                             std::function<void(std::optional<fs::path>)> completion) {
    GtkFileChooserNative *native = gtk_file_chooser_native_new(
        options.title.c_str(), window_ ? window_->window() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
        options.prompt.empty() ? nullptr : options.prompt.c_str(), nullptr);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_create_folders(chooser, options.canCreateFolders);
    addFilter(chooser, options.allowedExtensions);
    if (!options.suggestedName.empty())
        gtk_file_chooser_set_current_name(chooser, options.suggestedName.c_str());
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog *dialog, int response, gpointer data) {
                         std::unique_ptr<SaveAnswer> answer(static_cast<SaveAnswer *>(data));
                         std::optional<fs::path> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GFile *file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                             chosen = pathOf(file);
                             if (file)
                                 g_object_unref(file);
                         }
                         g_object_unref(dialog);
                         if (answer->completion)
                             answer->completion(chosen);
                     }),
                     new SaveAnswer{std::move(completion)});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

namespace {

struct ShareAnswer {
    std::function<void(bool)> settled;
    // A reference of its own, given back in shareResponse whatever the user answers.
    GFile *file;
};

void shareResponse(GtkDialog *dialog, int response, gpointer data) {
    std::unique_ptr<ShareAnswer> answer(static_cast<ShareAnswer *>(data));
    // Turns true on one path alone: the user confirmed, an application was selected and its launch
    // succeeded. Cancelling, choosing nothing and a failed launch all settle as false.
    bool handed = false;
    if (response == GTK_RESPONSE_OK) {
        GAppInfo *app = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog));
        if (app) {
            // A list of one built on the stack. The launch just reads it, so there is nothing to
            // free, and the file still belongs to the answer.
            GList files{answer->file, nullptr, nullptr};
            GdkAppLaunchContext *context = gdk_display_get_app_launch_context(gdk_display_get_default());
            GError *error = nullptr;
            handed = g_app_info_launch(app, &files, G_APP_LAUNCH_CONTEXT(context), &error);
            if (!handed)
                log("webview", LogLevel::error,
                    std::string("share: ") + (error ? error->message : "launch failed"));
            g_clear_error(&error);
            g_object_unref(context);
            g_object_unref(app);
        }
    }
    // The application was read from the dialog above, so the dialog may go now. The caller is told
    // last, when the dialog and the file are both released.
    gtk_window_destroy(GTK_WINDOW(dialog));
    g_object_unref(answer->file);
    if (answer->settled)
        answer->settled(handed);
}

} // namespace

void GtkShare::share(const fs::path &file, std::function<void(bool shared)> settled) {
    GFile *shared = g_file_new_for_path(file.c_str());
    GtkWidget *dialog =
        gtk_app_chooser_dialog_new(window_ ? window_->window() : nullptr, GTK_DIALOG_MODAL, shared);
    // Takes over the file reference made above, along with the callback, until the dialog answers.
    auto *answer = new ShareAnswer{std::move(settled), shared};
    g_signal_connect(dialog, "response", G_CALLBACK(shareResponse), answer);
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace velloc::platform::gtk
