// Loads the report page in a real web engine and drives it the way the application does: the
// prelude and render script, the page functions, and the page's script messages.
//
// It needs a display; the test runs it under xvfb-run with a private D-Bus session.
#include "Velloc/settings/SettingsStore.h"
#include "platform/gtk/GtkBacking.h"
#include "platform/gtk/PageScheme.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loads the report page into a WebKitWebView, runs a fixed series of checks against it and exits
// with 1 when any has failed. openPage connects the page's script messages to the Messages record;
// evaluate runs a script and turns the GTK main loop until its answer is in; check and checkEqual
// count in this variable and carry on. Most stages share one Page, so the report, layout,
// selection and message lists that one stage leaves are what the next one starts from, and their
// order in main matters. linkPolicy works on a web view of its own.
int failures = 0;

// A failed check does not end the run, so code that goes on to index a list or use a value has to
// test it again itself, as standardReport does before it reads the last aafReady.
void check(bool ok, const std::string &what, const std::string &detail = {}) {
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "FAILED: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
}

// Values that come from evaluate are JSON text: a string result is compared with its quotes, as in
// "\"3/0\"", while numbers, booleans and null stand bare.
void checkEqual(const std::string &actual, const std::string &expected, const std::string &what) {
    check(actual == expected, what, "expected [" + expected + "], got [" + actual + "]");
}

// Yields empty text when the file cannot be opened, which is why main checks that both fixtures
// hold something. Binary mode keeps the bytes as they are on disk.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The application's quoting of a text passed to the page: a JSON string with every "<" escaped,
// so report text can never close a script element.
std::string literal(const std::string &text) {
    std::string encoded = nlohmann::json(text).dump();
    std::string out;
    for (char c : encoded) {
        if (c == '<')
            out += "\\u003C";
        else
            out += c;
    }
    return out;
}

// What the page has posted since it was opened. The signal handlers fill it while the main loop
// turns. readyFiles and readyIds grow together, one entry for each aafReady, so equal indexes
// belong to the same message; the lists are not emptied between stages, except where a stage
// clears actions itself.
struct Messages {
    std::vector<std::string> readyFiles;
    std::vector<double> readyIds;
    int findPosts = 0;
    std::vector<std::string> actions;
};

// openPage hands the addresses of this struct and of its messages to signal handlers, so a Page
// has to stay where it is for as long as its view lives. The window holds the view as its child;
// destroying the window at the end of main lets go of both.
struct Page {
    GtkWidget *window = nullptr;
    WebKitWebView *view = nullptr;
    Messages messages;
    bool loaded = false;
};

// Runs the main loop until done() holds; a guard against a page that never answers, not a
// measure of speed.
template <typename Done> bool spinUntil(Done done) {
    // Sixty seconds in the microseconds that g_get_monotonic_time counts. The monotonic clock does
    // not jump when the system time is set. Some callers leave the returned false unused, because
    // the check that follows them fails anyway when the awaited thing has not happened.
    gint64 giveUpAt = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > giveUpAt)
            return false;
        // TRUE lets the iteration sleep until an event source is ready, instead of spinning the
        // processor while the page works.
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

void spinIdle() {
    // Lets queued messages from the page arrive.
    for (int i = 0; i < 50; ++i)
        g_main_context_iteration(nullptr, FALSE);
    // An empty queue does not prove that the page has nothing more to say, since its messages come
    // from another process. The loop therefore turns for at least another 50 ms, which is what
    // gives checks such as "no aafReady" and "one aafReady per render" their meaning.
    bool fired = false;
    g_timeout_add(
        50,
        [](gpointer data) {
            *static_cast<bool *>(data) = true;
            // The timer fires once and is removed, so no later firing can write to the local
            // variable after the function has returned.
            return G_SOURCE_REMOVE;
        },
        &fired);
    spinUntil([&] { return fired; });
}

// Carries the answer from the asynchronous callback to evaluate, which waits for done. Either json
// or error is filled: a script that throws leaves json empty.
struct Evaluation {
    bool done = false;
    std::string json;
    std::string error;
};

// Evaluates a script and returns its value as JSON text ("undefined" when it has none).
std::string evaluate(Page &page, const std::string &script, std::string *error = nullptr) {
    // The callback writes through a pointer to this local, and evaluate turns the main loop until
    // done is set. Other handlers run during that time too, so the message lists can grow while a
    // script is being evaluated.
    Evaluation result;
    webkit_web_view_evaluate_javascript(
        page.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject *source, GAsyncResult *res, gpointer data) {
            auto *r = static_cast<Evaluation *>(data);
            GError *err = nullptr;
            JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &err);
            if (err) {
                r->error = err->message;
                g_error_free(err);
            } else if (value) {
                // undefined has no JSON form, so it is given as the bare word. It cannot be
                // confused with a string holding that word, which arrives with quotes around it,
                // as the checks on typeof rely on.
                if (jsc_value_is_undefined(value)) {
                    r->json = "undefined";
                } else {
                    char *json = jsc_value_to_json(value, 0);
                    r->json = json ? json : "";
                    g_free(json);
                }
                g_object_unref(value);
            }
            r->done = true;
        },
        &result);
    if (!spinUntil([&] { return result.done; }))
        result.error = "no answer from the page";
    // A caller that passes an error pointer judges the failure itself. Otherwise a script that
    // throws counts as a failed check; only its first 80 characters go into the name, as a render
    // script contains the whole report.
    if (error)
        *error = result.error;
    else
        check(result.error.empty(), "script ran: " + script.substr(0, 80), result.error);
    return result.json;
}

// Records every aafReady, whatever its body holds. A file that is not a string is stored as empty
// text and a requestId that is not a number as 0, so a malformed message still counts as a post
// and then fails the comparison of its contents. Each property read from the body is a reference
// of its own and is released here.
void onReady(WebKitUserContentManager *, JSCValue *body, gpointer data) {
    auto *messages = static_cast<Messages *>(data);
    std::string file;
    double id = 0;
    if (jsc_value_is_object(body)) {
        JSCValue *f = jsc_value_object_get_property(body, "file");
        if (jsc_value_is_string(f)) {
            char *s = jsc_value_to_string(f);
            file = s;
            g_free(s);
        }
        g_object_unref(f);
        JSCValue *r = jsc_value_object_get_property(body, "requestId");
        if (jsc_value_is_number(r))
            id = jsc_value_to_double(r);
        g_object_unref(r);
    }
    messages->readyFiles.push_back(file);
    messages->readyIds.push_back(id);
}

// Only the number of posts matters: findCollapseAndLayout compares it before and after the page's
// findable text changes.
void onFind(WebKitUserContentManager *, JSCValue *, gpointer data) {
    ++static_cast<Messages *>(data)->findPosts;
}

// Stores the message as one text, the action and the request id with a space between them, for
// instance "checkDeliveryFolder 7". The id is kept as JSON text, so an id sent as a string would
// show its quotes and an absent one reads null, and neither would match.
void onAction(WebKitUserContentManager *, JSCValue *body, gpointer data) {
    char *json = jsc_value_to_json(body, 0);
    // With exceptions turned off, text that does not parse gives a discarded value, which is not
    // an object; the action is then recorded as a lone space instead of an exception crossing the
    // C signal code.
    nlohmann::json parsed = nlohmann::json::parse(json ? json : "null", nullptr, false);
    g_free(json);
    std::string action =
        parsed.is_object() && parsed["action"].is_string() ? parsed["action"].get<std::string>() : "";
    std::string id = parsed.is_object() ? parsed["requestId"].dump() : "";
    static_cast<Messages *>(data)->actions.push_back(action + " " + id);
}

// Sets everything up before the address is loaded: message handlers, the document-start script and
// the load signal all have to be in place first, or the page could run without them and its first
// messages would go unheard.
void openPage(Page &page, const std::string &webuiDir) {
    WebKitUserContentManager *content = webkit_user_content_manager_new();
    for (const char *name : {"aafFind", "aafReady", "aafAction"})
        webkit_user_content_manager_register_script_message_handler(content, name, nullptr);
    // The part after the double colon is the signal's detail. It restricts each callback to the
    // handler registered under that name above, so the two lists of names have to agree.
    g_signal_connect(content, "script-message-received::aafReady", G_CALLBACK(onReady), &page.messages);
    g_signal_connect(content, "script-message-received::aafFind", G_CALLBACK(onFind), &page.messages);
    g_signal_connect(content, "script-message-received::aafAction", G_CALLBACK(onAction), &page.messages);
    // Runs before any script of the page does, so the page finds the is-app class on its root
    // element from the start. main checks afterwards that the class is there.
    WebKitUserScript *isApp = webkit_user_script_new(
        "document.documentElement.classList.add('is-app');", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, isApp);
    webkit_user_script_unref(isApp);

    // The content manager can be given to a web view only when it is constructed, hence
    // g_object_new with the property. The view keeps its own reference, so the local one is
    // dropped straight away.
    page.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    page.window = gtk_window_new();
    // The report window's width.
    gtk_window_set_default_size(GTK_WINDOW(page.window), 832, 600);
    gtk_window_set_child(GTK_WINDOW(page.window), GTK_WIDGET(page.view));
    gtk_window_present(GTK_WINDOW(page.window));

    g_signal_connect(page.view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, gpointer data) {
                         // WebKit reports a load as finished also when it failed, so loaded only
                         // says that the attempt is over. That the right page is there is shown in
                         // main, by asking for window.renderReport.
                         if (event == WEBKIT_LOAD_FINISHED)
                             static_cast<Page *>(data)->loaded = true;
                     }),
                     &page);
    // The page is served from the program's own scheme, not as a file. Should there be no address,
    // the check fails and about:blank is loaded in its place, so the run goes on to report instead
    // of throwing.
    const auto address = velloc::platform::gtk::pageAddress(webuiDir + "/index.html", webuiDir);
    check(address.has_value(), "the page has an address");
    webkit_web_view_load_uri(page.view, address.value_or("about:blank").c_str());
    check(spinUntil([&] { return page.loaded; }), "the page loads");
}

// The application's render script: the prelude, then the render call.
std::string renderScript(const std::string &reportText, const std::string &fileName) {
    // The value of the script is that of its last call, so evaluate returns "true" for a report
    // and "false" for a text that is not one. longTables and clipsInParts edit this text: both
    // look for the hiddenSections line exactly as spelled here, and clipsInParts replaces the
    // final two characters to add an argument. A change of wording or ending has to be made there
    // as well.
    return "window.Velloc = window.Velloc || {};\n"
           "window.Velloc.version = \"0.1.0\";\n"
           "window.Velloc.generatedAt = \"2026-12-15T03:00:00Z\";\n"
           "window.Velloc.sectionOrder = [\"overview\",\"tracks\",\"source-files\",\"clip-events\","
           "\"linked-media\",\"markers\",\"warnings\"];\n"
           "window.Velloc.hiddenSections = [\"clip-events\"];\n"
           "window.Velloc.brandName = \"Sound Works\";\n"
           "window.Velloc.brandLogo = null;\n"
           "window.Velloc.brandLogoAspect = null;\n"
           "window.Velloc.brandLogoZoom = 1.0;\n"
           "window.Velloc.brandLogoOffsetX = 0.0;\n"
           "window.Velloc.brandLogoOffsetY = 0.0;\n"
           "window.Velloc.surface = \"app\";\n"
           "window.Velloc.capabilities = { copySummary: false, folderCheck: true, viewDetailsLink: true, "
           "openInApp: false };\n"
           "window.renderReport(" +
           literal(reportText) + ", " + literal(fileName) + ");";
}

// Lists the sections that are not hidden, in the order of the document. The script already returns
// JSON text and evaluate encodes it once more, which is why the expected values carry two layers
// of escaping.
const char *kVisibleSections =
    "JSON.stringify(Array.from(document.querySelectorAll('#report-body .report-section'))"
    ".filter(s => !s.hidden).map(s => s.dataset.section))";

// innerText is the text as laid out, so hidden sections do not contribute to it. Parsing takes off
// the JSON quoting that evaluate adds.
std::string bodyText(Page &page) {
    return nlohmann::json::parse(evaluate(page, "document.getElementById('report-body').innerText"))
        .get<std::string>();
}

// The index is the place of the match that is selected now, counted from 1; 0 means that the
// selection is not a match. "3/2" thus reads as three matches with the second one current.
std::string findCount(Page &page, const std::string &query) {
    // Read as "total/index", whatever order the engine gives the object's keys.
    return evaluate(page, "(function () { var r = window.aafFindCount(" + literal(query) +
                              "); return r.total + '/' + r.index; })()");
}

void standardReport(Page &page, const std::string &report) {
    // The lists go on growing over the whole run, so a render is judged by the difference from the
    // count taken just before it.
    size_t readyBefore = page.messages.readyIds.size();
    checkEqual(evaluate(page, renderScript(report, "MC_Markers.aaf")), "true", "a standard report renders");
    spinUntil([&] { return page.messages.readyIds.size() > readyBefore; });
    // The wait above ends with the first aafReady. This one leaves time for a second to arrive,
    // without which the count below could not show that there was only one.
    spinIdle();
    check(page.messages.readyIds.size() == readyBefore + 1, "one aafReady per render");
    if (page.messages.readyIds.size() == readyBefore + 1) {
        checkEqual(page.messages.readyFiles.back(), "MC_Markers.aaf", "aafReady names the file");
        // 7 is the request id in the standard fixture. Later stages use the same number for "the
        // report's own request" and 6 or a longer number for somebody else's.
        check(page.messages.readyIds.back() == 7, "aafReady carries the report's request id");
    }
    checkEqual(evaluate(page, kVisibleSections),
               "\"[\\\"overview\\\",\\\"tracks\\\",\\\"source-files\\\",\\\"linked-media\\\",\\\"markers\\\","
               "\\\"warnings\\\"]\"",
               "the sections in the prelude's order, clip events hidden");
    std::string text = bodyText(page);
    for (const char *expected :
         {"MC_Markers.Export\xC3\xA9.03", "A1", "1000hz-18dbs16b44.1k.wav", "I'm a Marker on track A2",
          "reference_picture.mov", "Action needed", "1 source file <b>was</b> not found"})
        check(text.find(expected) != std::string::npos, std::string("the report shows ") + expected);
    // One of the texts looked for above contains bold markup. It has to be readable as characters
    // and must not have produced an element.
    checkEqual(evaluate(page, "document.querySelectorAll('#report-body b').length"), "0",
               "report text never becomes markup");
    checkEqual(evaluate(page, "document.getElementById('report').hidden"), "false", "the report is visible");
}

// Renders with the same prelude as a standard report. The section order in that prelude names none
// of the parts expected here, which shows that a Recovery Report brings its own list and order.
void recoveryReport(Page &page, const std::string &report) {
    size_t readyBefore = page.messages.readyIds.size();
    checkEqual(evaluate(page, renderScript(report, "multiple_top_level_mobs.aaf")), "true",
               "a Recovery Report renders");
    spinUntil([&] { return page.messages.readyIds.size() > readyBefore; });
    spinIdle();
    // 8 is the request id in the recovery fixture; being different from the standard one, it also
    // shows that the id is taken from the report just rendered.
    check(page.messages.readyIds.size() == readyBefore + 1 && page.messages.readyIds.back() == 8,
          "aafReady for the Recovery Report's request");
    checkEqual(
        evaluate(page, kVisibleSections),
        "\"[\\\"outcome\\\",\\\"next-step\\\",\\\"what-happened\\\",\\\"recovered\\\",\\\"unverified\\\","
        "\\\"findings\\\",\\\"technical\\\"]\"",
        "every part of a Recovery Report");
    std::string text = bodyText(page);
    for (const char *expected :
         {"This AAF contains two Sequences", "re-exporting", "nestTest2", "dialogue_01.wav",
          "Which of the declared Sequences", "recovery.ambiguous_sequence",
          "c5995eeaaf257033f9a8194ca32957c4fb3cd80d3f901ef9ac197877c6d8fb47"})
        check(text.find(expected) != std::string::npos, std::string("the Recovery Report shows ") + expected);
}

// Covers text that is no JSON, JSON that is no object, a kind of report the page does not know,
// and a recovery kind with nothing else in it. For each the render call must answer false and post
// nothing. evaluate counts a thrown error as a failure, so the page has to refuse them without
// throwing.
void notReports(Page &page) {
    const char *texts[] = {"{ not json",
                           "",
                           "[]",
                           "42",
                           "null",
                           "{\"report_kind\":\"summary\"}",
                           "{\"report_kind\":\"recovery\"}"};
    for (const char *t : texts) {
        size_t readyBefore = page.messages.readyIds.size();
        checkEqual(evaluate(page, renderScript(t, "x.aaf")), "false", std::string("not a report: ") + t);
        spinIdle();
        check(page.messages.readyIds.size() == readyBefore, std::string("no aafReady for ") + t);
    }
}

// Works on the standard report left by standardReport, and relies on its findings still being
// there: mediaCheck empties them later, which would change the counts. The three matches seen
// first become five once Clip Events is shown, as its two clips carry the same name.
void findCollapseAndLayout(Page &page) {
    // The source name is in the source-files table, the finding and (hidden) the two clips.
    checkEqual(findCount(page, "1000HZ-18dbs16b44.1k"), "\"3/0\"",
               "matches counted case-insensitively, hidden sections not counted");
    checkEqual(findCount(page, "no such text anywhere"), "\"0/0\"", "no match");
    // Two native searches put the selection on the second match. The third and fourth arguments of
    // window.find are backwards and wrap, so both calls go forward and may pass the end.
    evaluate(page,
             "window.getSelection().removeAllRanges(); window.find('1000hz-18dbs16b44.1k', false, false, "
             "true, false, false, false); window.find('1000hz-18dbs16b44.1k', false, false, true, false, "
             "false, false);");
    checkEqual(findCount(page, "1000hz-18dbs16b44.1k"), "\"3/2\"", "the index is the current match's place");
    checkEqual(evaluate(page, "window.getSelection().toString()"), "\"1000hz-18dbs16b44.1k\"",
               "counting leaves the selection where it was");

    // A mark on the section's element. It survives only if applyLayout moves the existing
    // elements; building the sections anew would lose it. The section is hidden by the call below
    // but remains in the document, so the mark can still be read.
    evaluate(page, "document.getElementById('section-tracks').dataset.probe = 'kept';");
    int findPostsBefore = page.messages.findPosts;
    // The first list gives an order for four sections, and those it leaves out follow in their
    // usual order. The second asks to hide three: tracks is hidden, warnings stays because
    // findings cannot be hidden, and the unknown name has no effect. Clip Events is not in the new
    // hidden list, so it appears.
    evaluate(page, "window.applyLayout([\"warnings\",\"markers\",\"clip-events\",\"tracks\"],"
                   "[\"tracks\",\"warnings\",\"no-such-section\"]);");
    checkEqual(
        evaluate(page, kVisibleSections),
        "\"[\\\"warnings\\\",\\\"markers\\\",\\\"clip-events\\\",\\\"overview\\\",\\\"source-files\\\","
        "\\\"linked-media\\\"]\"",
        "applyLayout reorders and hides, and never hides the findings");
    checkEqual(evaluate(page, "document.getElementById('section-tracks').dataset.probe"), "\"kept\"",
               "applyLayout does not render again");
    checkEqual(findCount(page, "1000hz-18dbs16b44.1k"), "\"5/0\"", "a shown section's text becomes findable");

    // The function is tested for before it is called, here and in other stages, so a page without
    // it does not fail as a script error; the check that follows then reports the effect that did
    // not come about.
    evaluate(page, "window.collapseAllSections && window.collapseAllSections();");
    checkEqual(
        evaluate(page, "document.querySelectorAll('#report-body .report-section:not(.collapsed)').length"),
        "0", "every section collapsed");
    checkEqual(findCount(page, "1000hz-18dbs16b44.1k"), "\"5/0\"",
               "find counts the text of collapsed sections");
    checkEqual(findCount(page, "Linked picture & media"), "\"1/0\"", "section headings stay visible");
    // Going to a match in a collapsed section opens that section, and only that one.
    checkEqual(evaluate(page, "window.aafFindStep('1000hz-18dbs16b44.1k', false, true)"), "true",
               "find goes to a match in a collapsed section");
    // Starts from the selected text and climbs to the section around it. "false true" means that
    // this section is no longer collapsed and that its toggle says expanded, so the class and the
    // accessible state have changed together.
    checkEqual(evaluate(page,
                        "(function () { var n = window.getSelection().anchorNode;"
                        " var s = n && n.parentNode.closest('.report-section');"
                        " return s ? s.classList.contains('collapsed') + ' ' +"
                        " s.querySelector('.section-toggle').getAttribute('aria-expanded') : 'none'; })()"),
               "\"false true\"", "the match's section is opened");
    checkEqual(evaluate(page, "window.getSelection().toString()"), "\"1000hz-18dbs16b44.1k\"",
               "the match is selected across the name's break points");
    checkEqual(findCount(page, "1000hz-18dbs16b44.1k"), "\"5/1\"", "and counted as the first match");
    // Exactly one section is open after the step, so the search opened the one it needed and left
    // the others as they were.
    checkEqual(
        evaluate(page, "document.querySelectorAll('#report-body .report-section:not(.collapsed)').length"),
        "1", "the other sections stay collapsed");
    evaluate(page, "window.expandAllSections && window.expandAllSections();");
    checkEqual(evaluate(page, "document.querySelectorAll('#report-body .report-section.collapsed').length"),
               "0", "every section expanded");
    evaluate(page, "window.getSelection().removeAllRanges();");
    checkEqual(findCount(page, "1000hz-18dbs16b44.1k"), "\"5/0\"", "expanded text findable again");
    spinIdle();
    // A lower bound, since the stage requires that posts come and not how many each change causes.
    // The count was taken before applyLayout; collapsing, stepping and expanding all came after
    // it.
    check(page.messages.findPosts >= findPostsBefore + 3, "aafFind posted when the findable text changes");
}

// The page lays out the sections the program's settings know, in their default order and
// under the headings the Settings window shows, and keeps shown the ones the settings cannot
// hide.
void sectionsAsTheProgramLists(Page &page, const std::string &standard) {
    namespace settings = velloc::settings;
    // Renders afresh, so it does not depend on the layout that earlier stages left behind.
    evaluate(page, renderScript(standard, "MC_Markers.aaf"));
    std::string expected, alwaysShown;
    nlohmann::json allIds = nlohmann::json::array();
    // The expectation is built from the settings code, one line for each section with its
    // identifier, a tab and its title. A section added, renamed or moved there without the same
    // change in the page therefore fails here.
    for (settings::ReportSection section : settings::allReportSections()) {
        const std::string id(settings::identifier(section));
        expected += id + "\t" + settings::sectionTitle(section) + "\n";
        allIds.push_back(id);
        if (!settings::canBeHidden(section))
            alwaysShown += id + "\n";
    }
    const char *sections = "Array.from(document.querySelectorAll('#report-body .report-section'))";
    // Two empty lists mean the default order with nothing hidden. Other stages use the same call
    // to bring out Clip Events, which the prelude of renderScript hides.
    evaluate(page, "window.applyLayout([], []);");
    checkEqual(
        nlohmann::json::parse(evaluate(page, std::string(sections) +
                                                 ".map(s => s.dataset.section + '\\t' +"
                                                 " s.querySelector('.section-toggle').textContent + '\\n')"
                                                 ".join('')"))
            .get<std::string>(),
        expected, "the page's sections and headings are the program's, in its order");
    // Asks for every section to be hidden at once. What stays visible must be exactly the sections
    // for which canBeHidden is false, still in the program's order.
    evaluate(page, "window.applyLayout([], " + allIds.dump() + ");");
    checkEqual(
        nlohmann::json::parse(evaluate(page, std::string(sections) +
                                                 ".filter(s => !s.hidden).map(s => s.dataset.section + "
                                                 "'\\n').join('')"))
            .get<std::string>(),
        alwaysShown, "the page hides every section but those the program always shows");
}

// Needs the standard report on the page, with request id 7 and no check applied yet. It leaves the
// report without findings, so stages that look for findings afterwards have to render again.
void mediaCheck(Page &page) {
    // Reads the state of the one source with this reference. The same reference is a key of the
    // payload's availability, which is how the check's result finds its cell.
    const char *cell =
        "document.querySelector('[data-ref=\"060a2b340101010501010f10130000000b01e9840324a506c97318c04"
        "da9a950\"]').dataset.state";
    checkEqual(evaluate(page, cell), "\"not_checked\"", "a source starts unchecked");
    // A check runs apart from the page, and its messages may belong to a report shown earlier. The
    // page compares the request id with its own: 6 changes nothing, 7 does.
    evaluate(page, "window.setMediaCheckState && window.setMediaCheckState(6, \"checking\");");
    checkEqual(evaluate(page, cell), "\"not_checked\"", "another request's checking state is ignored");
    evaluate(page, "window.setMediaCheckState && window.setMediaCheckState(7, \"checking\");");
    checkEqual(evaluate(page, cell), "\"checking\"", "the report's own request shows checking");

    // Builds the same payload for either request, so the id alone decides whether the page takes
    // it. The note holds markup on purpose and the findings are an empty list, and both show after
    // the payload has been accepted.
    auto payload = [](int requestId) {
        nlohmann::json p = {
            {"request_id", requestId},
            {"media_check",
             {{"state", "checked"},
              {"scope", {"Beside the AAF"}},
              {"counts",
               {{"readable", 0},
                {"filename_match", 0},
                {"not_found", 1},
                {"unreadable", 0},
                {"ambiguous", 0},
                {"uncheckable", 0}}},
              {"limit_reached", false},
              {"incomplete", false}}},
            {"availability",
             {{"060a2b340101010501010f10130000000b01e9840324a506c97318c04da9a950", "not_found"},
              {"linked:0", "readable"}}},
            {"availability_note", {{"linked:0", "Found beside the AAF <i>file</i>"}}},
            {"findings", nlohmann::json::array()}};
        return p.dump();
    };
    evaluate(page, "window.applyMediaCheck && window.applyMediaCheck(" + literal(payload(6)) + ");");
    checkEqual(evaluate(page, cell), "\"checking\"", "another request's media check is ignored");
    // The unusable payload must leave the checking state alone and must not throw either, since
    // evaluate would count an exception as a failed check.
    evaluate(page, "window.applyMediaCheck && window.applyMediaCheck(" + literal("{ not json") + ");");
    checkEqual(evaluate(page, cell), "\"checking\"", "a payload that is not JSON is ignored");
    evaluate(page, "window.applyMediaCheck && window.applyMediaCheck(" + literal(payload(7)) + ");");
    checkEqual(evaluate(page, cell), "\"not_found\"", "the report's own media check fills the states");
    checkEqual(evaluate(page, "document.querySelector('[data-ref=\"linked:0\"]').dataset.state"),
               "\"readable\"", "linked media states filled in");
    std::string text = bodyText(page);
    check(text.find("Found beside the AAF <i>file</i>") != std::string::npos,
          "the availability note shown as text");
    // An empty list in the payload means that there are no findings now; the page must not keep
    // the ones it had rendered.
    checkEqual(evaluate(page, "document.querySelectorAll('#report-body .finding').length"), "0",
               "the payload's findings replace the report's");
}

// Expects that no action has been posted before, because it waits for the list to be non-empty and
// then wants exactly one entry. It therefore has to run ahead of the other stages that click
// something.
void deliveryFolder(Page &page) {
    evaluate(page, "document.querySelector('#report-body .folder-check').click();");
    spinUntil([&] { return !page.messages.actions.empty(); });
    check(page.messages.actions.size() == 1 && page.messages.actions[0] == "checkDeliveryFolder 7",
          "the delivery-folder button asks the application for its report's request",
          page.messages.actions.empty() ? "no message" : page.messages.actions[0]);
}

void closeToken(Page &page) {
    // getAttribute answers null once the attribute is gone, which evaluate returns without quotes.
    // The checks for a cleared marker can thus tell a removed label from one that is merely empty.
    const char *label = "document.getElementById('velloc-close-token').getAttribute('aria-label')";
    const std::string token = "velloc-close-1f2e-0123456789abcdef0123456789abcdef";
    evaluate(page, "window.vellocSetCloseToken && window.vellocSetCloseToken('" + token + "')");
    checkEqual(evaluate(page, label), "\"" + token + "\"", "the close-token marker carries the token");
    checkEqual(evaluate(page, "document.getElementById('velloc-close-token').getAttribute('role')"),
               "\"group\"", "the marker is a group");
    // Withdrawing works only with the token that is set. A late withdrawal of an earlier token
    // therefore cannot clear the marker that a newer one has put there.
    evaluate(page, "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken('velloc-close-9-00')");
    checkEqual(evaluate(page, label), "\"" + token + "\"", "withdrawing another token leaves the marker");
    evaluate(page, "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken('" + token + "')");
    checkEqual(evaluate(page, label), "null", "withdrawing the token clears the marker");
    evaluate(page, "window.vellocSetCloseToken && window.vellocSetCloseToken('" + token + "')");
    evaluate(page, "window.vellocSetCloseToken && window.vellocSetCloseToken('')");
    checkEqual(evaluate(page, label), "null", "the empty token clears the marker");
}

// Both functions are judged by the hidden flags: "false true" means that the loading view shows
// and the report does not. The angle brackets in the file name must come back as they were, which
// shows that the name is set as text.
void loadingAndError(Page &page) {
    evaluate(page, "window.showLoading(" + literal("Reel <3>.aaf") + ");");
    checkEqual(evaluate(page, "document.getElementById('loading').hidden + ' ' + "
                              "document.getElementById('report').hidden + ' ' + "
                              "document.getElementById('loading-file').textContent"),
               "\"false true Reel <3>.aaf\"", "showLoading replaces the report");
    evaluate(page, "window.showError(" + literal("It may be damaged.") + ", null);");
    checkEqual(evaluate(page, "document.getElementById('error').hidden + ' ' + "
                              "document.getElementById('error-message').textContent"),
               "\"false It may be damaged.\"", "showError shows the message");
}

// The preview's hand-off control: a link that asks for the open with its report's request where
// the application can be started, plain instructions where it cannot, nothing in the
// application's own page; the preview's explanation replaces either.
void previewHandoff(Page &page, const std::string &report) {
    // prelude is the script that runs before the render; shown is what the control should look
    // like: "link" or "text" followed by its wording, or "none" when the element does not exist.
    struct Case {
        const char *prelude;
        const char *shown;
    };
    const Case cases[] = {
        {"window.Velloc.quicklook = true; window.Velloc.capabilities = { openInApp: true };",
         "link Open in Velloc"},
        {"window.Velloc.quicklook = true; window.Velloc.capabilities = { openInApp: false };",
         "text Open Velloc and use File \xE2\x86\x92 Open to read this AAF."},
        {"window.Velloc.quicklook = false; window.Velloc.capabilities = { openInApp: true };", "none"},
    };
    const char *shown =
        "(function () { var p = document.getElementById('open-in-app');"
        " if (!p) return 'none'; return (p.querySelector('a') ? 'link ' : 'text ') + p.textContent; })()";
    // Sets only quicklook and capabilities. window.Velloc lives as long as the document, so the
    // version, section order and other values of earlier renders stay in force.
    auto render = [&](const char *prelude) {
        evaluate(page, std::string("window.Velloc = window.Velloc || {}; ") + prelude +
                           " window.renderReport(" + literal(report) + ", " + literal("MC_Markers.aaf") +
                           ");");
    };
    for (const Case &c : cases) {
        render(c.prelude);
        checkEqual(evaluate(page, shown), nlohmann::json(c.shown).dump(),
                   std::string("the hand-off control after ") + c.prelude);
    }

    render(cases[0].prelude);
    // Emptied first, because the list still holds the message of deliveryFolder, and the wait
    // below would otherwise end at once.
    page.messages.actions.clear();
    evaluate(page, "document.querySelector('#open-in-app a').click();");
    spinUntil([&] { return !page.messages.actions.empty(); });
    check(page.messages.actions.size() == 1 && page.messages.actions[0] == "openInApp 7",
          "the link asks for the open with its report's request",
          page.messages.actions.empty() ? "no message" : page.messages.actions[0]);
    // The link has an address of its own in the page, and a followed link would change the hash;
    // it has to stay empty while the message is sent.
    checkEqual(evaluate(page, "location.hash"), "\"\"", "following the link leaves the page where it is");
    const std::string explanation = "Velloc could not be opened from here. <b>Open</b> Velloc.";
    // The explanation contains markup that must be shown literally. It takes the place of the
    // link, so the same probe now answers "text" and not "link".
    evaluate(page, "window.setOpenInAppUnavailable && window.setOpenInAppUnavailable(" +
                       literal(explanation) + ");");
    checkEqual(evaluate(page, shown), nlohmann::json("text " + explanation).dump(),
               "the explanation replaces the link, as text");
    // renderScript does not set quicklook, so the value left by the cases would last through all
    // later renders. This puts the page back into the application's mode.
    render("window.Velloc.quicklook = false; window.Velloc.capabilities = {};");
}

// The page's content policy, with the page served from the program's scheme: the page's own
// files load, injected script does not run, a file: script and a path leaving the page's folder
// (to this test's own script, which is there to be reached) are refused.
void contentPolicy(Page &page, const std::string &webui, const std::string &fixtures) {
    // Tries two ways for text that became markup to run code: an inline error handler on an image
    // that cannot load, and an inline script element. Either would set __injected, to 1 or to 2.
    // The closing 0 merely gives the script a plain value.
    evaluate(page, "window.__injected = undefined;"
                   "document.body.insertAdjacentHTML('beforeend', '<img id=\"inj\" src=\"data:,\" "
                   "onerror=\"window.__injected = 1\">');"
                   "var s = document.createElement('script'); s.textContent = 'window.__injected = 2';"
                   "document.body.appendChild(s); 0;");
    // The image's error event comes later than the insertion, so the page is given time before the
    // variable is read.
    spinIdle();
    checkEqual(evaluate(page, "typeof window.__injected"), "\"undefined\"",
               "injected inline script never runs");
    evaluate(page, "document.getElementById('inj').remove();");

    // The way from the page's folder to the script in the fixtures folder, worked out for the
    // folders given on the command line, so that the path leads to a file that exists.
    const std::string outsideFolder =
        std::filesystem::relative(fixtures + "/outside.js", webui).generic_string();
    // The same path with its steps up, or its separators, percent-encoded.
    std::string dotsEncoded = outsideFolder, slashesEncoded = outsideFolder;
    // The search goes on from the place of the replacement, which itself contains no two dots in a
    // row, so each pair is encoded once and the loop ends. The next loop does the same for the
    // separators.
    for (size_t at = dotsEncoded.find(".."); at != std::string::npos; at = dotsEncoded.find("..", at))
        dotsEncoded.replace(at, 2, "%2e%2e");
    for (size_t at = slashesEncoded.find('/'); at != std::string::npos; at = slashesEncoded.find('/', at))
        slashesEncoded.replace(at, 1, "%2F");
    // The same forbidden script is asked for as a file and through the page's scheme: plain, with
    // the dots encoded and with the slashes encoded. The first entry is the page's own script
    // under a file address, and the last names a file that does not exist, where an answer of
    // "refused" is needed as well.
    const std::string sources[] = {
        "file://" + webui + "/report.js",      "file://" + webui + "/" + outsideFolder,
        "velloc-page://app/" + outsideFolder,  "velloc-page://app/" + dotsEncoded,
        "velloc-page://app/" + slashesEncoded, "velloc-page://app/no-such-file.js",
    };
    for (const std::string &source : sources) {
        // Both variables are reset for each source, so an answer to the previous one cannot be
        // taken for this one. A script element reports through load or error; __script tells
        // which, and __outside must remain undefined in either case.
        evaluate(page, "window.__outside = undefined; window.__script = undefined;"
                       "var f = document.createElement('script'); f.src = " +
                           literal(source) +
                           "; f.onload = function () { window.__script = 'loaded'; };"
                           "f.onerror = function () { window.__script = 'refused'; };"
                           "document.head.appendChild(f); 0;");
        // Asks the page again on every turn until one of the two events has set the variable.
        // evaluate turns the main loop itself, so the page makes progress meanwhile.
        spinUntil([&] { return evaluate(page, "typeof window.__script") != "\"undefined\""; });
        checkEqual(evaluate(page, "window.__script + ' ' + typeof window.__outside"), "\"refused undefined\"",
                   "a script from " + source);
    }
    // The control for the refusals above: a script element added in the same way, but for a file
    // of the page, does load. The refusals are therefore due to the addresses and not to how the
    // elements are added.
    evaluate(page,
             "window.__script = undefined; var f = document.createElement('script');"
             "f.src = 'report.js'; f.onload = function () { window.__script = 'loaded'; };"
             "f.onerror = function () { window.__script = 'refused'; }; document.head.appendChild(f); 0;");
    spinUntil([&] { return evaluate(page, "typeof window.__script") != "\"undefined\""; });
    checkEqual(evaluate(page, "window.__script"), "\"loaded\"", "the page's own script loads");
}

// Whether the text after the first <bdi> holding `name` in `scope` is laid out to its right: a
// right-to-left override in a name that leaked out would put the page's words to its left.
std::string followsName(Page &page, const std::string &scope, const std::string &name) {
    // Measures the node right after the name. The cell is kept from wrapping first, as text on a
    // new line would start further left for an innocent reason. One pixel is allowed for rounding,
    // and "no name" means that the name was not found or has nothing after it. The changed style
    // stays until the next render.
    return evaluate(page, "(function () { var b = Array.from(document.querySelectorAll(" +
                              literal(scope + " bdi") +
                              ")).find(function (x) { return x.textContent === " + literal(name) +
                              "; }); if (!b || !b.nextSibling) return 'no name';"
                              " b.closest('td, li, dd').style.whiteSpace = 'nowrap';"
                              " var r = document.createRange(); r.selectNode(b.nextSibling);"
                              " var after = r.getBoundingClientRect(), box = b.getBoundingClientRect();"
                              " return after.left >= box.right - 1 ? 'after' : 'before'; })()");
}

// Names from the file are isolated, so a right-to-left override in one cannot reorder the
// page's own words after it.
void isolatedNames(Page &page, const std::string &standard, const std::string &recovery) {
    // The literal is in two pieces because a hex escape takes every hex digit that follows, and
    // the D of the name is one. Joined to it, the escape would swallow the letter.
    const std::string override_ = "\xE2\x80\xAE"
                                  "Dialog 1"; // U+202E, then a name
    nlohmann::json report = nlohmann::json::parse(standard);
    // followsName needs something to stand after the name. Marking the clip as rendered and giving
    // the finding a second source lets the page's own words follow the name in both places.
    report["clips"][0]["name"] = override_;
    report["clips"][0]["is_rendered"] = true;
    report["findings"][0]["affects"]["sources"] = {override_, "second.wav"};
    evaluate(page, renderScript(report.dump(), "MC_Markers.aaf"));
    evaluate(page, "window.applyLayout([], []);");
    checkEqual(followsName(page, "#section-clip-events", override_), "\"after\"",
               "a clip name's override stays inside the name");
    checkEqual(followsName(page, "#section-warnings", override_), "\"after\"",
               "a source name's override stays inside the name");

    // Puts the same name into a candidate Sequence and into the writer. The qualifier on the
    // writer adds a word of the page next to the name.
    nlohmann::json damaged = nlohmann::json::parse(recovery);
    damaged["recovery"]["recovered"]["candidate_sequences"]["value"][0]["name"] = override_;
    damaged["recovery"]["recovered"]["authored_by"]["qualifier"] = "partial";
    damaged["recovery"]["recovered"]["authored_by"]["value"] = override_;
    evaluate(page, renderScript(damaged.dump(), "multiple_top_level_mobs.aaf"));
    checkEqual(followsName(page, "#section-recovered", override_), "\"after\"",
               "a Sequence name's override stays inside the name");
    // Names inside paths have isolation of their own and are left out of this count. The remaining
    // three are the two Sequences and the writer, so an additional or a lost wrapper changes the
    // number.
    checkEqual(
        evaluate(page, "Array.from(document.querySelectorAll('#section-recovered bdi')).filter(function (b) {"
                       " return !b.closest('.path-text'); }).length"),
        "3", "the two Sequence names and the writer are isolated");
}

// Takes the section's identifier without its prefix; the elements' ids are "section-" and the
// identifier. Parsing the answer gives the plain text with tabs and line breaks in place.
std::string sectionText(Page &page, const std::string &section) {
    return nlohmann::json::parse(
               evaluate(page, "document.getElementById(" + literal("section-" + section) + ").innerText"))
        .get<std::string>();
}

std::size_t occurrences(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A fade says what its length counts: frames at a picture rate, samples at an audio rate, read
// from its track's length; a track too short to tell goes by the composition's rate.
void fadeUnits(Page &page, const std::string &standard) {
    // trackUnits and trackLength describe the track, from which the page works out units per
    // second; compositionRate is what it turns to when the track is too short to tell.
    struct Case {
        long long trackUnits;
        const char *trackLength;
        double compositionRate;
        const char *shown;
    };
    // 250 units in 10 seconds are 25 a second, so frames; 480000 in 10 seconds are 48000, so
    // samples, whichever way the length is written. 300 units make 30 a second and stay frames
    // although the composition says 48000. Four units last less than a second, so the composition
    // decides: 48000 gives samples, and 0 leaves only "edit units".
    const Case cases[] = {
        {250, "00:00:10:00", 25, "in 15 frames, out 1 frame"},
        {480000, "00:00:10:00", 25, "in 15 samples, out 1 sample"},
        {480000, "00:00:10.000", 25, "in 15 samples, out 1 sample"},
        {300, "00:00:10.000", 48000, "in 15 frames, out 1 frame"},
        {4, "00:00:00:04", 48000, "in 15 samples, out 1 sample"},
        {4, "00:00:00:04", 0, "in 15 edit units, out 1 edit unit"},
    };
    for (const Case &c : cases) {
        nlohmann::json report = nlohmann::json::parse(standard);
        report["tracks"][1]["length_edit_units"] = c.trackUnits;
        report["tracks"][1]["length_timecode"] = c.trackLength;
        report["composition"]["edit_rate_decimal"] = c.compositionRate;
        // The lengths 15 and 1 bring out the plural and the singular of each unit in one text.
        report["clips"][0]["fade_in_edit_units"] = 15;
        report["clips"][0]["fade_out_edit_units"] = 1;
        evaluate(page, renderScript(report.dump(), "MC_Fades.aaf"));
        evaluate(page, "window.applyLayout([], []);");
        checkEqual(
            evaluate(page,
                     "document.querySelector('#section-clip-events tbody tr td:last-child').textContent"),
            nlohmann::json(c.shown).dump(), std::string("fades on a track of ") + c.trackLength);
    }
}

// The Recovery Report: evidence shown by what it says, never by its record's path; an empty
// file still says what was recovered.
void recoveryWording(Page &page, const std::string &recovery) {
    // Places a record's path in the technical part of the report, then looks for pieces of it in
    // what is shown. Both the folder name and the file extension must be absent, so a shortened
    // path would be noticed too.
    nlohmann::json damaged = nlohmann::json::parse(recovery);
    damaged["recovery"]["technical"]["host_note_reference"] =
        "tests/DiagnosticFixtures/host-evidence/pro-tools-25.12.1-2026-09-06.json";
    evaluate(page, renderScript(damaged.dump(), "multiple_top_level_mobs.aaf"));
    const std::string technical = sectionText(page, "technical");
    check(technical.find("DiagnosticFixtures") == std::string::npos &&
              bodyText(page).find(".json") == std::string::npos,
          "no evidence record's path is shown", technical);
    // Label and value may come out of innerText separated by a tab or by a line break, depending
    // on how the list is laid out; either is accepted, as only the wording matters.
    check(technical.find("Evidence\t" + damaged["recovery"]["host_note"].get<std::string>()) !=
                  std::string::npos ||
              technical.find("Evidence\n" + damaged["recovery"]["host_note"].get<std::string>()) !=
                  std::string::npos,
          "the evidence says what was seen", technical);

    // Starts from the changed report and takes away the recovered facts, the media sources and
    // everything about evidence. The section must then say that nothing was recovered instead of
    // standing empty, and the evidence rows must go entirely.
    nlohmann::json empty = damaged;
    empty["recovery"]["recovered"] = nlohmann::json::object();
    empty["recovery"]["media_sources"] = nlohmann::json::array();
    empty["recovery"].erase("host_note");
    empty["recovery"]["technical"].erase("host_note_date");
    empty["recovery"]["technical"].erase("host_note_reference");
    evaluate(page, renderScript(empty.dump(), "empty.aaf"));
    check(sectionText(page, "recovered").find("No Sequence or media facts could be recovered safely.") !=
              std::string::npos,
          "an empty file's \"What was recovered\" says so");
    check(sectionText(page, "technical").find("Evidence") == std::string::npos,
          "no evidence rows without evidence");
}

// The media check's searched places appear once, under "Searched".
void searchedOnce(Page &page, const std::string &standard) {
    evaluate(page, renderScript(standard, "MC_Markers.aaf"));
    // The folder appears twice in the payload, in the scope list and in the finished
    // searched_line. A page that showed both would give two occurrences, so the check asks for
    // exactly one.
    nlohmann::json payload = {{"request_id", 7},
                              {"media_check",
                               {{"state", "checked"},
                                {"scope", {"Beside the AAF", "/media/Delivery"}},
                                {"counts", nlohmann::json::object()},
                                {"used_line", "1 file \xC2\xB7 1 not found \xC2\xB7 see Findings"},
                                {"searched_line", "Beside the AAF, then /media/Delivery"}}},
                              {"availability", nlohmann::json::object()},
                              {"findings", nlohmann::json::array()}};
    evaluate(page, "window.applyMediaCheck(" + literal(payload.dump()) + ");");
    const std::string linked = sectionText(page, "linked-media");
    checkEqual(std::to_string(occurrences(linked, "/media/Delivery")), "1",
               "the searched scope is shown once");
    check(linked.find("1 file \xC2\xB7 1 not found") != std::string::npos, "the used line is shown");
}

// The report's logo box is 4:3, the box the framing is set in: a 900 x 450 logo framed at zoom
// 1 shows whole, across the box's width; a 4:3 logo fills it.
void logoBox(Page &page, const std::string &standard) {
    // A small image given inline, so nothing has to be fetched. The same picture serves all cases,
    // which shows that the place of the logo follows from the aspect passed to applyBrand and not
    // from the picture's own size.
    const std::string pixel =
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8"
        "z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    struct Case {
        double aspect;
        const char *expected; // width height left top of the image, in percent of the box
    };
    // The box is 4:3, or 1.333. Aspect 2 fills the width and needs 1.333 / 2 = 66.667 percent of
    // the height, leaving 16.667 above and below. Aspect 1 fills the height and needs 1 / 1.333 =
    // 75 percent of the width, leaving 12.5 on either side.
    const Case cases[] = {{2.0, "100 66.667 0 16.667"}, {4.0 / 3.0, "100 100 0 0"}, {1.0, "75 100 12.5 0"}};
    evaluate(page, renderScript(standard, "MC_Markers.aaf"));
    for (const Case &c : cases) {
        evaluate(page, "window.applyBrand('Sound Works', " + literal(pixel) + ", " +
                           std::to_string(c.aspect) + ", 1, 0, 0);");
        // Compares whole pixels by cross-multiplication, so no division can blur the ratio: width
        // times 3 must equal height times 4 exactly.
        checkEqual(evaluate(page, "(function () { var b = document.getElementById('brand-logo');"
                                  " return b.offsetWidth * 3 === b.offsetHeight * 4; })()"),
                   "true", "the logo box is 4:3");
        // Rounded to three decimals because std::to_string passes 4/3 as 1.333333, which would
        // otherwise show as a height slightly off 100.
        checkEqual(
            evaluate(page, "(function () { var s = document.getElementById('brand-logo-img').style;"
                           " return [s.width, s.height, s.left, s.top].map(function (v) {"
                           " return String(Math.round(parseFloat(v) * 1000) / 1000); }).join(' '); })()"),
            nlohmann::json(c.expected).dump(), "the logo's place at aspect " + std::to_string(c.aspect));
    }
}

// At the window's width the Source files table fits, its Availability column in view, even with
// long names and paths.
void availabilityInView(Page &page, const std::string &standard) {
    // The name has 60 letters and the folder 120 without a place to break, the case in which a
    // table would grow beyond the window. The last heading has to be Availability, and its right
    // edge must lie inside the visible width.
    nlohmann::json report = nlohmann::json::parse(standard);
    report["source_mobs"][0]["name"] = std::string(60, 'N') + ".wav";
    report["source_mobs"][0]["linked_paths"] = {"file:///Volumes/" + std::string(120, 'p') + "/take.wav"};
    evaluate(page, renderScript(report.dump(), "MC_Markers.aaf"));
    checkEqual(evaluate(page, "(function () { var th = Array.from(document.querySelectorAll("
                              "'#section-source-files th')).pop();"
                              " return th.textContent + ' ' + (th.getBoundingClientRect().right <="
                              " document.documentElement.clientWidth); })()"),
               "\"Availability true\"", "the Availability column is in view");
}

// The desktop backing's web view on a page of its own: the page comes from the program's
// scheme and reads back as its file, and only a link the user clicked counts as followed; a page
// that moves itself, opens a window or clicks its own link from its script gets nothing opened.
void linkPolicy() {
    namespace fs = std::filesystem;
    // The process id keeps runs that happen at the same time from using each other's folder. The
    // folder is removed at the end of the function.
    const fs::path folder = fs::temp_directory_path() / ("velloc-webui-links-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The policy of this page allows scripts only from its own place, so the script is a file
    // beside it. Both streams are temporaries that close at the end of their statement, so the
    // files are complete before loadFile reads them.
    std::ofstream(folder / "index.html")
        << "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
           "'none'; script-src 'self'\"></head><body><a id=\"l\" href=\"https://example.com/clicked\">a "
           "link</a><script src=\"page.js\"></script></body></html>";
    // The three attempts are set apart by 300 ms so that they do not overtake one another. The
    // click comes last, which lets the test wait for its address and know that the others have
    // been made.
    std::ofstream(folder / "page.js")
        << "window.addEventListener('load', function () {\n"
           "  setTimeout(function () { location.href = 'https://example.com/moved'; }, 0);\n"
           "  setTimeout(function () { window.open('https://example.com/window'); }, 300);\n"
           "  setTimeout(function () { document.getElementById('l').click(); }, 600);\n"
           "});\n";

    velloc::platform::gtk::GtkWebView view;
    GtkWidget *window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), view.widget());
    gtk_window_present(GTK_WINDOW(window));
    std::vector<velloc::platform::NavigationAction> asked;
    // Records every request and cancels the https ones, so nothing is fetched from outside and the
    // page stays in place to make its next attempt. Everything else, such as the page's own load,
    // is allowed.
    view.decideNavigation = [&](const velloc::platform::NavigationAction &action) {
        asked.push_back(action);
        return action.url.rfind("https:", 0) == 0 ? velloc::platform::NavigationPolicy::cancel
                                                  : velloc::platform::NavigationPolicy::allow;
    };
    bool finished = false;
    view.didFinishNavigation = [&] { finished = true; };
    view.loadFile(folder / "index.html", folder);
    check(spinUntil([&] { return finished; }), "the backing's page loads");
    // The window the page opens by itself is stopped before it is asked about.
    check(spinUntil([&] { return !asked.empty() && asked.back().url == "https://example.com/clicked"; }),
          "the page's own navigations are asked about");
    spinIdle();
    if (!asked.empty()) {
        // The page is loaded through the program's scheme, yet the navigation is reported with the
        // address of the file, so the code that decides does not have to know the scheme.
        checkEqual(asked[0].url, "file://" + (folder / "index.html").string(),
                   "the page reads back as its file");
        check(!asked[0].linkActivated, "loading the page is no followed link");
    }
    // Starts at 1 because entry 0 is the page's own load, checked just above. The script's click
    // on the link is among these and must not count as the user's.
    for (std::size_t i = 1; i < asked.size(); ++i)
        check(!asked[i].linkActivated, "not followed without a click: " + asked[i].url);

    // Script the application runs in the page stands for the user here: the web engine counts
    // it as the user's own gesture, as it does a click.
    const std::size_t before = asked.size();
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view.widget()),
                                        "document.getElementById('l').click();", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    // Waits for the list to grow, not for the address, since the same address is already in it
    // from the page's own click.
    check(spinUntil([&] { return asked.size() > before; }), "a clicked link is asked about");
    if (asked.size() > before) {
        checkEqual(asked.back().url, "https://example.com/clicked", "the clicked link");
        check(asked.back().linkActivated, "a clicked link counts as followed");
    }
    // Both callbacks refer to locals declared after the view, which are destroyed before it.
    // Clearing them first keeps the closing of the window from calling into variables that are
    // gone.
    view.decideNavigation = nullptr;
    view.didFinishNavigation = nullptr;
    gtk_window_destroy(GTK_WINDOW(window));
    fs::remove_all(folder);
}

} // namespace

// A report of thousands of clips with Clip Events shown: the rows are built a block at a
// time, while find, copy and print still reach every row.
void longTables(Page &page, const std::string &standard) {
    // Starts from the standard report and replaces its clips with 5000 numbered ones. Only the
    // last is named "Quokka end", a text found nowhere else, so finding it proves that the far end
    // of the table was reached.
    nlohmann::json r = nlohmann::json::parse(standard);
    const int rows = 5000;
    nlohmann::json clips = nlohmann::json::array();
    for (int i = 0; i < rows; ++i)
        clips.push_back({{"track_index", 1},
                         {"clip_index", i + 1},
                         {"name", i == rows - 1 ? std::string("Quokka end") : "take " + std::to_string(i)},
                         {"in_timecode", "01:00:00:00"}});
    r["clips"] = clips;
    std::string script = renderScript(r.dump(), "long.aaf");
    const std::string hidden = "window.Velloc.hiddenSections = [\"clip-events\"];";
    // Depends on the spelling in renderScript: if the text were not found, replace would throw.
    // Clip Events has to be visible from the first render for its rows to be built in blocks.
    script.replace(script.find(hidden), hidden.size(), "window.Velloc.hiddenSections = [];");
    size_t readyBefore = page.messages.readyIds.size();
    checkEqual(evaluate(page, script), "true", "a long report renders");
    spinUntil([&] { return page.messages.readyIds.size() > readyBefore; });
    spinIdle();

    // Rows without the pending-row class are the ones that have been built. The same count is
    // taken again after printing, when it must equal the number of clips.
    const char *builtRows =
        "document.querySelectorAll('[data-section=\"clip-events\"] tbody tr:not(.pending-row)').length";
    const int built = std::stoi(evaluate(page, builtRows));
    // At least 100 shows that the first block is there, and fewer than 5000 that the remainder was
    // put off. The exact number depends on the layout, so it is only printed.
    check(built >= 100 && built < rows,
          "only the rows near the view are built (" + std::to_string(built) + ")");

    // Counting reads every row and leaves the selection alone.
    int take4 = 0;
    // Works out the expected number instead of stating it. Among "take 0" to "take 4998" the names
    // that begin with "take 4" are 4 itself, 40 to 49, 400 to 499 and 4000 to 4998: 1 + 10 + 100 +
    // 999 = 1110.
    for (int i = 0; i < rows - 1; ++i)
        take4 += ("take " + std::to_string(i)).find("take 4") == 0;
    evaluate(page, "window.getSelection().removeAllRanges();");
    // The query is in capitals, so this covers the whole table and the case-insensitive comparison
    // together, mostly on rows that have not been built.
    checkEqual(findCount(page, "TAKE 4"), "\"" + std::to_string(take4) + "/0\"", "every row is counted");
    checkEqual(findCount(page, "quokka end"), "\"1/0\"", "a row not built yet is counted");
    checkEqual(evaluate(page, "window.getSelection().rangeCount"), "0", "counting selects nothing");

    // A step selects the match, builds its row and brings it into view.
    checkEqual(evaluate(page, "window.aafFindStep('quokka end', false, true)"), "true",
               "a step finds a late row");
    checkEqual(evaluate(page, "window.getSelection().toString()"), "\"Quokka end\"", "the match is selected");
    checkEqual(findCount(page, "quokka end"), "\"1/1\"", "the selected match is the current one");
    spinIdle();
    // The selection has to have a height, which a row that is not laid out would lack, and it must
    // lie between the top and the bottom of the window.
    checkEqual(evaluate(page,
                        "(function () { var b = window.getSelection().getRangeAt(0).getBoundingClientRect();"
                        " return b.height > 0 && b.top >= 0 && b.bottom <= window.innerHeight; })()"),
               "true", "the current match is in view");

    // Next and previous move along the matches, wrapping at the ends.
    const std::string query = "take 499";
    // Ten names contain "take 499": 499 itself and 4990 to 4998. In aafFindStep the second
    // argument means backwards and the third starts the search anew from the top.
    const std::string step = "window.aafFindStep('" + query + "', ";
    evaluate(page, step + "false, true)");
    checkEqual(findCount(page, query), "\"10/1\"", "a new search starts at the top");
    evaluate(page, step + "false, false)");
    checkEqual(findCount(page, query), "\"10/2\"", "the next match");
    checkEqual(evaluate(page, "window.getSelection().toString()"), "\"take 499\"", "its text is selected");
    evaluate(page, step + "true, false)");
    // Two steps back from match 2: the first reaches match 1 and this one passes the beginning and
    // lands on match 10.
    evaluate(page, step + "true, false)");
    checkEqual(findCount(page, query), "\"10/10\"", "going back from the first wraps to the last");
    evaluate(page, step + "false, false)");
    checkEqual(findCount(page, query), "\"10/1\"", "going on from the last wraps to the first");

    // Copy: a selection over the whole section copies every row, built or not.
    evaluate(page, "(function () { var r = document.createRange();"
                   " r.selectNodeContents(document.getElementById('section-clip-events'));"
                   " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); })()");
    // Sends the page a copy event with a data holder of its own, so the text is read directly from
    // there and the desktop's clipboard takes no part.
    const std::string copied =
        nlohmann::json::parse(evaluate(page, "(function () { var d = new DataTransfer();"
                                             " document.dispatchEvent(new ClipboardEvent('copy', { "
                                             "clipboardData: d, bubbles: true, cancelable: true }));"
                                             " return d.getData('text/plain'); })()"))
            .get<std::string>();
    check(copied.find("Clip Events") != std::string::npos, "the copy holds the section's heading");
    // The tab after each name shows that cells are kept apart, so the copied text can be pasted as
    // a table.
    check(copied.find("take 0\t") != std::string::npos && copied.find("Quokka end\t") != std::string::npos,
          "the copy holds the first and the last row");
    // At least a line for each row; headings add further lines, so the number is not compared
    // exactly.
    check(std::count(copied.begin(), copied.end(), '\n') >= rows, "the copy holds a line per row");

    // Hidden, the section's rows are not counted; shown again, they are.
    evaluate(page, "window.applyLayout([], ['clip-events']);");
    checkEqual(findCount(page, "quokka end"), "\"0/0\"", "a hidden section is not counted");
    evaluate(page, "window.applyLayout([], []);");

    // Printing builds every row.
    evaluate(page, "window.dispatchEvent(new Event('beforeprint'));");
    // The event is sent by hand and the count is read right after it, so the page has to build the
    // rows while it handles the event and not at some later moment.
    checkEqual(evaluate(page, builtRows), std::to_string(rows), "every row is built for paper");
}

// A long report whose clips come apart from it, in parts: it shows at once with the Clip
// Events count it will have, each part's rows show as they come, and find and print see
// every row once the last part is in. Parts for another report, or that are not lists of
// clips, change nothing.
void clipsInParts(Page &page, const std::string &standard) {
    // The clips are taken out of the report and sent afterwards. The request id is read from the
    // fixture, because a part is matched to its report by that number.
    nlohmann::json r = nlohmann::json::parse(standard);
    r.erase("clips");
    const std::string request = std::to_string(r["report_identity"]["request_id"].get<std::int64_t>());
    const int rows = 4500;
    std::string script = renderScript(r.dump(), "parts.aaf");
    const std::string hidden = "window.Velloc.hiddenSections = [\"clip-events\"];";
    script.replace(script.find(hidden), hidden.size(), "window.Velloc.hiddenSections = [];");
    // renderScript ends with a closing parenthesis and a semicolon. Those two characters are
    // replaced so that the call gets a third argument, the number of clips still to come.
    script.replace(script.size() - 2, 2, ", " + std::to_string(rows) + ");");
    size_t readyBefore = page.messages.readyIds.size();
    checkEqual(evaluate(page, script), "true", "a report whose clips come apart renders");
    spinUntil([&] { return page.messages.readyIds.size() > readyBefore; });
    spinIdle();
    const char *builtRows =
        "document.querySelectorAll('[data-section=\"clip-events\"] tbody tr:not(.pending-row)').length";
    const char *heading = "document.querySelector('[data-section=\"clip-events\"] h2').textContent";
    // The count may be written with or without a separator for the thousands, since this stage
    // cares only that the total is announced before any row has come.
    check(evaluate(page, heading).find("4,500") != std::string::npos ||
              evaluate(page, heading).find("4500") != std::string::npos,
          "the section counts the clips to come", evaluate(page, heading));
    checkEqual(evaluate(page, builtRows), "0", "no rows before their part");

    // Clips from and including `from` up to but not including `to`, numbered from 1, so the ranges
    // of successive parts join without a gap. The last clip of the whole report has the name that
    // is searched for.
    const auto clipList = [&](int from, int to) {
        nlohmann::json clips = nlohmann::json::array();
        for (int i = from; i < to; ++i)
            clips.push_back(
                {{"track_index", 1},
                 {"clip_index", i + 1},
                 {"name", i == rows - 1 ? std::string("Quokka end") : "take " + std::to_string(i)},
                 {"in_timecode", "01:00:00:00"}});
        return clips;
    };
    // appendReportClips takes the list as JSON text, hence a string literal; takeReportClipPart
    // below gets an object instead. Both ways are tried on the same table.
    const auto part = [&](int from, int to) { return literal(clipList(from, to).dump()); };
    // The form the application sends: one call with one JSON argument.
    const auto sentPart = [&](int from, int to, bool last) {
        return "window.takeReportClipPart(" +
               nlohmann::json{
                   {"request_id", std::stoll(request)}, {"last", last}, {"clips", clipList(from, to)}}
                   .dump() +
               ")";
    };
    // Adding a digit to the request id makes another report's number, 71 from 7. The answer is
    // true, as such a part is no error, only not for this page; a part of the wrong shape is
    // answered with false.
    checkEqual(evaluate(page, "window.appendReportClips(" + request + "1, " + part(0, 2000) + ", false)"),
               "true", "another report's part is passed over");
    checkEqual(
        evaluate(page, "window.appendReportClips(" + request + ", " + literal("{\"a\":1}") + ", false)"),
        "false", "a part that is not a list is refused");
    checkEqual(evaluate(page, "window.takeReportClipPart({\"request_id\":" + request +
                                  ",\"last\":false,\"clips\":null})"),
               "false", "a sent part without its list is refused");
    // Read after all three attempts, so it covers the foreign part as well as the two that were
    // refused.
    checkEqual(evaluate(page, builtRows), "0", "neither adds a row");

    checkEqual(evaluate(page, "window.appendReportClips(" + request + ", " + part(0, 2000) + ", false)"),
               "true", "the first part is taken");
    spinIdle();
    const int built = std::stoi(evaluate(page, builtRows));
    // Fewer than 2000, the size of the first part: rows are built near the view only, also when
    // they arrive in pieces.
    check(built >= 100 && built < 2000,
          "the first part's rows near the view show (" + std::to_string(built) + ")");
    // The searched name belongs to clip 4500, which comes with the last part. Its absence now and
    // its presence later show that counting follows what has arrived.
    checkEqual(findCount(page, "quokka end"), "\"0/0\"", "a row still to come is not found");
    checkEqual(evaluate(page, sentPart(2000, 3000, false)), "true", "a part in the sent form is taken");
    // The application's own form: the clips as a table of rows, the fields named once; a null
    // is a field the clip lacks, and a name that could reach the objects' prototype is passed over.
    const auto rowsPart = [&](int from, int to, bool last) {
        // The fields are named once and each row lists its values in that order. The row with
        // clip_index 3600 has null for its timecode; as numbering starts at 1, that is the clip
        // named "take 3599", which is looked up below.
        nlohmann::json table = {{"fields", {"track_index", "clip_index", "name", "in_timecode", "__proto__"}},
                                {"rows", nlohmann::json::array()}};
        for (const nlohmann::json &c : clipList(from, to))
            table["rows"].push_back({c["track_index"],
                                     c["clip_index"],
                                     c["name"],
                                     c["clip_index"] == 3600 ? nlohmann::json() : c["in_timecode"],
                                     {{"polluted", true}}});
        return "window.takeReportClipPart(" +
               nlohmann::json{{"request_id", std::stoll(request)}, {"last", last}, {"clips", table}}.dump() +
               ")";
    };
    checkEqual(evaluate(page, "window.takeReportClipPart({\"request_id\":" + request +
                                  ",\"last\":false,\"clips\":{\"fields\":[\"name\"],\"rows\":7}})"),
               "false", "a table without its rows is refused");
    checkEqual(evaluate(page, rowsPart(3000, 4000, false)), "true", "a part as a table of rows is taken");
    // A new empty object is asked for the property. It would have it only if the values under the
    // last field name had been written to the prototype that all objects share.
    checkEqual(evaluate(page, "String(({}).polluted)"), "\"undefined\"", "no row reaches the prototype");
    // The last part covers clips 4000 to 4499 and carries the flag that closes the list. After it
    // the total announced by the heading has been reached.
    evaluate(page, rowsPart(4000, rows, true));
    checkEqual(findCount(page, "quokka end"), "\"1/0\"", "the last part's row is found");
    checkEqual(findCount(page, "take 3499"), "\"1/0\"", "a row of a table is found by its text");
    const auto inCell = [&](const std::string &name) {
        // Finds the row by the exact text of its third cell, the name, and reads the fifth, the
        // timecode. The 9 asks for the first matching node, and "no row" tells a row that is not
        // there from an empty cell.
        return evaluate(page, "(function () { var c = document.evaluate(\"//tr[td[3][normalize-space()='" +
                                  name +
                                  "']]/td[5]\", document, null, 9, null).singleNodeValue; "
                                  "return c ? c.textContent : 'no row'; })()");
    };
    // Builds all rows first, because inCell looks at the elements in the table, and rows far from
    // the view would not be there yet.
    evaluate(page, "window.dispatchEvent(new Event('beforeprint'));");
    checkEqual(inCell("take 3499"), "\"01:00:00:00\"", "a row of a table shows its values");
    checkEqual(inCell("take 3599"), "\"\"", "a null value shows as nothing");
    // Sent a second time: the count must still equal the number of clips, so rows that are already
    // built are not added again.
    evaluate(page, "window.dispatchEvent(new Event('beforeprint'));");
    checkEqual(evaluate(page, builtRows), std::to_string(rows), "every row is built for paper");
}

// ---- the real samples --------------------------------------------------------------------

std::string findSample(const std::string &folder, const std::string &name) {
    // The error_code forms do not throw: a folder that cannot be read, or an error on the way,
    // ends the search. Empty text then means "not found", and callers skip the sample. With
    // several files of one name, whichever the walk meets first is taken.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename() == name)
            return it->path().string();
    return {};
}

// A sample's report and its media-check payload, the two lines velloc-report writes for it.
struct SampleReport {
    std::string report;
    std::string payload;
};

SampleReport sampleReport(const std::string &tool, const std::string &file) {
    // GLib's spawn call takes pointers to non-const characters but does not change them, hence the
    // casts. The list must end with a null pointer, and the strings have to live until the call
    // returns, which the parameters do.
    std::vector<char *> argv{const_cast<char *>(tool.c_str()), const_cast<char *>("--media-check"),
                             const_cast<char *>(file.c_str()), nullptr};
    gchar *out = nullptr;
    gint status = 0;
    GError *error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                                  &out, nullptr, &status, &error);
    // The program must both start and exit normally. An error text exists only when it could not
    // be started; for a bad exit the detail stays empty, and the error must be freed afterwards.
    check(ran && g_spawn_check_wait_status(status, nullptr), "velloc-report runs on " + file,
          error ? error->message : "");
    if (error)
        g_error_free(error);
    std::string text = out ? out : "";
    g_free(out);
    SampleReport lines;
    // The first line is the report and the second the payload. For the text "R\nP\n" the breaks
    // are at 1 and 3, so the payload has 3 - 1 - 1 = 1 character. Without a second break the
    // length becomes very large, and substr stops at the end of the text.
    const auto newline = text.find('\n');
    lines.report = text.substr(0, newline);
    if (newline != std::string::npos)
        lines.payload = text.substr(newline + 1, text.find('\n', newline + 1) - newline - 1);
    return lines;
}

// Shows a sample's report with every section and its media check, as the window does.
void showSample(Page &page, const SampleReport &sample, const std::string &name) {
    // The render comes first, since the payload is matched to the report on the page by its
    // request id. The layout call brings out Clip Events, which the prelude hides.
    checkEqual(evaluate(page, renderScript(sample.report, name)), "true", name + " renders");
    evaluate(page, "window.applyLayout([], []);");
    evaluate(page, "window.applyMediaCheck(" + literal(sample.payload) + ");");
}

// Joins the column headings with bars. A column without a heading leaves two bars next to each
// other, as in "Position||Marker text|Set by, on track".
std::string headings(Page &page, const std::string &section) {
    return nlohmann::json::parse(
               evaluate(page, "Array.from(document.querySelectorAll(" +
                                  literal("#section-" + section + " thead th") +
                                  ")).map(function (t) { return t.textContent; }).join('|')"))
        .get<std::string>();
}

// Each sample shows what its report needs of the page: labels that match their columns, no
// column empty in every row, recorded locations as people read them, media-check lines that
// say one thing with their labels, findings that list each place once.
void samplesReadRight(Page &page, const std::string &tool, const std::string &samples) {
    // Without the report program there is nothing to show, so the whole stage passes. main gives
    // an empty name also when the folder of samples does not exist.
    if (tool.empty())
        return;
    // Shows the sample and answers whether it could. One that is not in the folder is mentioned on
    // standard output and its checks are passed over; it does not count as a failure.
    auto sample = [&](const std::string &name) {
        const std::string file = findSample(samples, name);
        if (file.empty()) {
            std::printf("webui: the sample %s is not in %s; its checks are skipped\n", name.c_str(),
                        samples.c_str());
            return false;
        }
        showSample(page, sampleReport(tool, file), name);
        return true;
    };

    if (sample("MC_Markers.aaf")) {
        // A marker's name holds its text, its comment the user and track; no marker has a track.
        checkEqual(headings(page, "markers"), "Position||Marker text|Set by, on track",
                   "marker columns headed by what they hold, the empty Track column left out");
        checkEqual(
            evaluate(page, "document.querySelector('#section-markers tbody td:nth-child(4)').textContent"),
            "\"ABC - A1\"", "who set the marker and on which track, under its heading");
        checkEqual(headings(page, "tracks"), "#|Name|Kind|Channels|Length|Clips",
                   "no track has rendered clips: the Rendered column is left out");
        // The same sample with one number changed, to see the opposite case: as soon as one track
        // has rendered clips the column appears, and the tracks without any show a dash.
        SampleReport rendered = sampleReport(tool, findSample(samples, "MC_Markers.aaf"));
        nlohmann::json report = nlohmann::json::parse(rendered.report);
        report["tracks"][1]["rendered_clip_count"] = 2;
        rendered.report = report.dump();
        showSample(page, rendered, "MC_Markers.aaf");
        checkEqual(evaluate(page, "Array.from(document.querySelectorAll('#section-tracks tbody "
                                  "td:nth-child(7)')).map(function (t) { return t.textContent; }).join('|')"),
                   "\"\xE2\x80\x94|2|\xE2\x80\x94\"",
                   "one track with rendered clips: the column, a dash on the others");
        // Goes back to the sample as written, so the clip headings are not read from the changed
        // report.
        showSample(page, sampleReport(tool, findSample(samples, "MC_Markers.aaf")), "MC_Markers.aaf");
        const std::string clipHeadings = headings(page, "clip-events");
        check(clipHeadings.find("Source in") == std::string::npos &&
                  clipHeadings.find("Source out") == std::string::npos,
              "source timecodes empty in every clip are not shown", clipHeadings);
    }
    if (sample("one_clip.aaf"))
        check(headings(page, "clip-events").find("Source in") != std::string::npos,
              "a clip with a source timecode keeps its column");

    if (sample("PR_WAV_External_sub_sub_directory_UTF8.aaf")) {
        const std::string text = sectionText(page, "source-files");
        // The location is recorded with percent escapes. No percent sign may be left, and the
        // drive has to come first without a slash before it.
        check(text.find("G:/subdir1/M\xC3\xA9"
                        "dia AAF/\xE8\x8A\xB1/bb6deb92-04b8-4b2a-9d6f-cd840000007c.wav") !=
                      std::string::npos &&
                  text.find('%') == std::string::npos,
              "the recorded location decoded, its drive as a drive", text);
        // Falls back to an empty object when no such element exists, so the text is empty and the
        // check below fails with a message instead of the script throwing.
        const std::string found =
            nlohmann::json::parse(evaluate(page, "(document.querySelector('#section-source-files "
                                                 ".availability-found') || {}).textContent || ''"))
                .get<std::string>();
        check(found.rfind("in the AAF\xE2\x80\x99s folder: ", 0) == 0 &&
                  found.find("bb6deb92-04b8-4b2a-9d6f-cd840000007c.wav") != std::string::npos,
              "a file found by name says where it was found", found);
    }

    if (sample("MC_Fades.aaf")) {
        // The list of linked files can be empty while the clips' own files were checked. The
        // section must then not state both a number of files and that there are none.
        const std::string linked = sectionText(page, "linked-media");
        check(linked.find("Linked media used on the timeline: 3 files \xC2\xB7 3 not found") !=
                      std::string::npos &&
                  linked.find("No linked picture or media files.") == std::string::npos,
              "the check's files and the empty list say one thing", linked);
        const std::string findings = sectionText(page, "warnings");
        for (const char *expected :
             {"D:/Avid MediaFiles/MXF/1/1000hz-18dA01.65A40B01E984A.mxf", "3 files for 2 source names",
              "Track 2 01:00:01:25\xE2\x80\x93"
              "01:00:02:20, and 7 more"})
            check(findings.find(expected) != std::string::npos,
                  std::string("MC_Fades' findings show ") + expected, findings);
        // Looks at the complete findings, so one path that kept its leading slash or an escape is
        // enough to fail, wherever it stands.
        check(findings.find("/D:/") == std::string::npos && findings.find('%') == std::string::npos,
              "no Windows path with a leading slash or an escape", findings);
    }

    if (sample("Resolve 18.5.aaf")) {
        const std::string linked = sectionText(page, "linked-media");
        // The picture file the video track plays is used on the timeline, and counted as a picture.
        for (const char *expected : {"Linked media used on the timeline: 76 files", " \xC2\xB7 1 picture"})
            check(linked.find(expected) != std::string::npos, std::string("labelled: ") + expected, linked);
        check(linked.find("not used on the timeline") == std::string::npos, "no linked file goes unused",
              linked);
        const std::string locations =
            nlohmann::json::parse(
                evaluate(page, "Array.from(document.querySelectorAll('#section-warnings "
                               "dd.path')).map(function (d) { return d.textContent; }).join('\\n')"))
                .get<std::string>();
        std::vector<std::string> lines;
        std::istringstream in(locations);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Equal lines are found by comparing neighbours, which works only on sorted text, so a
        // sorted copy is made. The check also asks for at least one line, because an empty list
        // would hold no duplicates either.
        std::vector<std::string> sorted = lines;
        std::sort(sorted.begin(), sorted.end());
        check(!lines.empty() && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(),
              "each location listed once", locations);
        check(locations.find("C:/Users/user/Desktop/libAAF/test/res/speech-sample.mp3 (") !=
                  std::string::npos,
              "a location says how many references use it", locations);
        check(sectionText(page, "warnings").find(", and 33 more") != std::string::npos,
              "a cut list of time ranges says how many more");
    }
}

// How the page lays out names and paths at a window's width: a part of a name between its break
// points is never cut unless it is long (and then only for want of room), an extension never,
// and a short value keeps to one line. Empty when all hold, else what broke.
std::string brokenNames(Page &page, int width) {
    // Sets the width on the root element and not on the window, measures, and takes the width off
    // again. The lines of a piece of text are counted by the different heights at which its boxes
    // begin; more than one means that the piece was broken. Parts marked long-name-part may break
    // and are skipped, and a table may exceed its frame by one pixel of rounding.
    return nlohmann::json::parse(
               evaluate(page,
                        "(function () { document.documentElement.style.width = '" + std::to_string(width) +
                            "px';"
                            " function lines(r) { var tops = {}; "
                            "Array.from(r.getClientRects()).forEach(function (x) {"
                            "   if (x.width > 0) tops[Math.round(x.top)] = 1; }); return "
                            "Object.keys(tops).length; }"
                            " var bad = [];"
                            " document.querySelectorAll('#report-body .path-text, #report-body bdi.find-run')"
                            " .forEach(function (e) {"
                            "   var w = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);"
                            "   for (var n = w.nextNode(); n; n = w.nextNode()) {"
                            "     if (n.parentNode.classList.contains('long-name-part')) continue;"
                            "     var r = document.createRange(); r.selectNodeContents(n);"
                            "     if (lines(r) > 1) bad.push(n.data);"
                            "   }"
                            " });"
                            " document.querySelectorAll('#report-body td.short').forEach(function (td) {"
                            "   var r = document.createRange(); r.selectNodeContents(td);"
                            "   if (lines(r) > 1) bad.push('short: ' + td.textContent); });"
                            " var over = Array.from(document.querySelectorAll('#report-body .table-wrap'))"
                            " .filter(function (t) { return t.scrollWidth > t.clientWidth + 1; }).length;"
                            " if (over) bad.push(over + ' tables wider than the window');"
                            " document.documentElement.style.width = '';"
                            " return bad.join(' | '); })()"))
        .get<std::string>();
}

// Where the names of the first path in `selector` stand: "ltr in order" when the path reads
// from its first name on the left to its last on the right.
std::string pathOrder(Page &page, const std::string &selector) {
    // Compares the last two names of the path: the one before the last must end where the last
    // begins, or left of it, with one pixel allowed. With fewer than two names the answer gives
    // their number, so it cannot pass for an ordered path.
    return nlohmann::json::parse(
               evaluate(
                   page,
                   "(function () { var f = document.querySelector(" + literal(selector) +
                       "); if (!f) return 'no path';"
                       " f.parentNode.style.whiteSpace = 'nowrap';"
                       " var b = f.querySelectorAll('bdi'); if (b.length < 2) return 'names ' + b.length;"
                       " var a = b[b.length - 2].getBoundingClientRect(), z = b[b.length - "
                       "1].getBoundingClientRect();"
                       " f.parentNode.style.whiteSpace = '';"
                       " return f.getAttribute('dir') + ' ' + (a.right <= z.left + 1 ? 'in order' : "
                       "'reversed'); })()"))
        .get<std::string>();
}

// The page's window at `width` pixels, as a person sizes it, laid out again at that width.
void setWindowWidth(Page &page, int width) {
    // The new size takes effect only after the window system and the page have handled it. The
    // loop therefore asks for the page's own width up to 100 times, and the check after it reports
    // a window that did not follow.
    gtk_window_set_default_size(GTK_WINDOW(page.window), width, 600);
    for (int i = 0; i < 100 && evaluate(page, "window.innerWidth") != std::to_string(width); ++i)
        spinIdle();
    checkEqual(evaluate(page, "window.innerWidth"), std::to_string(width), "the window is resized");
}

// What a narrow window hides or breaks, empty when nothing: a column of the Source files table
// beyond the window's edge (when `strict`, even where the table shows that it scrolls), a table
// wider than its place whose scroll bar does not show, and a date, timecode, number or size
// broken across lines.
std::string narrowProblems(Page &page, bool strict = true) {
    // A scroll bar is taken to show when the frame is at least 6 pixels higher outside than
    // inside, the room the bar takes up. With `strict` a heading beyond the edge is always a
    // problem; without it, only when no such bar is there to lead to it. Elements that are not
    // laid out are passed over.
    return nlohmann::json::
        parse(evaluate(
                  page,
                  "(function () { var bad = [], edge = document.documentElement.clientWidth;"
                  " function lines(e) { var r = document.createRange(); r.selectNodeContents(e); var tops = "
                  "{};"
                  "   Array.from(r.getClientRects()).forEach(function (x) {"
                  "     if (x.width > 0) tops[Math.round(x.bottom)] = 1; });"
                  "   return Object.keys(tops).length; }"
                  " var wrap = document.querySelector('#section-source-files .table-wrap');"
                  " var scrolls = !!wrap && wrap.offsetHeight - wrap.clientHeight >= 6;"
                  " document.querySelectorAll('#section-source-files thead th').forEach(function (th) {"
                  "   if (th.getBoundingClientRect().right > edge + 0.5 && (" +
                      std::string(strict ? "true" : "!scrolls") +
                      ")) bad.push(th.textContent + ' out of view');"
                      " });"
                      " document.querySelectorAll('#report-body .table-wrap').forEach(function (t) {"
                      "   if (t.offsetParent && t.scrollWidth > t.clientWidth + 1 && t.offsetHeight - "
                      "t.clientHeight < 6)"
                      "     bad.push(t.closest('section').dataset.section + ' scrolls without a scroll bar');"
                      " });"
                      " document.querySelectorAll('#report-meta > span, #report-body .facts dd.date,"
                      " #report-body .facts dd.mono, #report-body td.mono, #report-body td.num:not(.size),"
                      " #report-body .size-part')"
                      " .forEach(function (e) { if (e.offsetParent && lines(e) > 1) bad.push('broken: ' + "
                      "e.textContent); });"
                      " return bad.join(' | '); })()"))
            .get<std::string>();
}

// Half a laptop's screen (683 pixels) and down to 640: every column of the Source files table
// stays in view, a column no source fills gives up its room, a table that must scroll shows
// its scroll bar, and no date or timecode breaks, down to 560 pixels for the header's date.
void narrowWindows(Page &page, const std::string &standard, const std::string &tool,
                   const std::string &samples) {
    // Each report changes one thing in the standard fixture: long names, a size in bytes, or every
    // clip column filled. A problem can so be traced to its cause from the name of the case.
    nlohmann::json longNames = nlohmann::json::parse(standard);
    longNames["source_mobs"][0]["name"] = std::string(60, 'N') + ".wav";
    longNames["source_mobs"][0]["linked_paths"] = {"file:///Volumes/" + std::string(120, 'p') + "/take.wav"};
    nlohmann::json sized = nlohmann::json::parse(standard);
    sized["source_mobs"][0]["data_size_bytes"] = 123456789;
    // Every clip column filled, wider than a narrow window: it scrolls, and shows that it does.
    nlohmann::json wide = nlohmann::json::parse(standard);
    for (auto &clip : wide["clips"]) {
        clip["source_in_timecode"] = "01:00:00:00";
        clip["source_out_timecode"] = "01:00:01:00";
        clip["fade_in_edit_units"] = 1200;
        clip["fade_out_edit_units"] = 2400;
    }
    // `strict`: every column in view; else a column past the edge is allowed where the table
    // shows that it scrolls (a size in bytes takes room that half a screen lacks).
    struct Case {
        const char *name;
        std::string report;
        bool strict;
    };
    std::vector<Case> cases = {{"the fixture", standard, true},
                               {"long names and paths", longNames.dump(), true},
                               {"a size", sized.dump(), false},
                               {"every clip column", wide.dump(), true}};
    if (!tool.empty())
        for (const char *name :
             {"MC_Fades.aaf", "PT_UTF8_EssencePath.aaf", "multitrack.aaf", "Resolve 18.5.aaf",
              "PT_Multichannel_5.1_multi_source.aaf", "PT_PCM_Internal.aaf"}) {
            const std::string file = findSample(samples, name);
            if (file.empty()) {
                std::printf("webui: the sample %s is not in %s; its checks are skipped\n", name,
                            samples.c_str());
                continue;
            }
            // The embedded source's size in bytes: the table may scroll, and shows that it does.
            cases.push_back(
                {name, sampleReport(tool, file).report, std::string(name) != "PT_PCM_Internal.aaf"});
        }
    // The width is set once for all the reports, as resizing is slow. Every report is then
    // rendered at the width it is judged at.
    for (int width : {683, 640}) {
        setWindowWidth(page, width);
        for (const Case &c : cases) {
            evaluate(page, renderScript(c.report, c.name));
            evaluate(page, "window.applyLayout([], []);");
            checkEqual(narrowProblems(page, c.strict), "",
                       std::string(c.name) + " at " + std::to_string(width) + " px");
        }
    }
    // The window is still at 640 pixels here. The same fixture is shown without and with a size,
    // so the column's coming and going depends on the data alone.
    evaluate(page, renderScript(standard, "MC_Markers.aaf"));
    check(headings(page, "source-files").find("Size") == std::string::npos,
          "a Size column no source fills is left out", headings(page, "source-files"));
    evaluate(page, renderScript(sized.dump(), "MC_Markers.aaf"));
    check(headings(page, "source-files").find("Size") != std::string::npos, "a size shows its column",
          headings(page, "source-files"));
    evaluate(page, renderScript(wide.dump(), "MC_Markers.aaf"));
    evaluate(page, "window.applyLayout([], []);");
    // Makes sure that this report really is wider than its frame. Otherwise the rule about visible
    // scroll bars would have had nothing to examine and would pass idly.
    checkEqual(evaluate(page,
                        "(function () { var t = document.querySelector('#section-clip-events .table-wrap');"
                        " return t.scrollWidth > t.clientWidth; })()"),
               "true", "every clip column at 640 px: the table scrolls (the case the scroll bar is for)");
    setWindowWidth(page, 560);
    evaluate(page, renderScript(standard, "MC_Markers.aaf"));
    const std::string at560 = narrowProblems(page);
    // At this width columns may leave the view, so only problems that begin with "broken" count;
    // the remaining text is printed if there is one.
    check(at560.find("broken") == std::string::npos, "at 560 px no date or timecode breaks", at560);
    // Returns to the width that openPage gave the window, since later stages share it.
    setWindowWidth(page, 832);
}

// Names, paths, find and the media check's counts on the samples that show them.
void samplesLayOutNames(Page &page, const std::string &tool, const std::string &samples) {
    if (tool.empty())
        return;
    auto sample = [&](const std::string &name) {
        const std::string file = findSample(samples, name);
        if (file.empty()) {
            std::printf("webui: the sample %s is not in %s; its checks are skipped\n", name.c_str(),
                        samples.c_str());
            return false;
        }
        showSample(page, sampleReport(tool, file), name);
        return true;
    };

    if (sample("PT_Fades.aaf")) {
        // Taken while all sections are open. The count after collapsing one must be the same, so
        // no fixed number has to be known for the sample.
        const std::string all = findCount(page, "1000hz");
        evaluate(page, "document.querySelector('#section-source-files .section-toggle').click();");
        checkEqual(findCount(page, "1000hz"), all, "PT_Fades: find counts the collapsed Source files too");
        evaluate(page, "window.getSelection().removeAllRanges();");
        bool opened = false;
        // Other sections hold matches as well, so the search steps forward until the selection
        // lies in Source files. Ten steps are the limit, after which the check reports that it was
        // not reached.
        for (int i = 0; i < 10 && !opened; ++i) {
            evaluate(page, "window.aafFindStep('1000hz', false, false)");
            opened = evaluate(page, "(function () { var n = window.getSelection().anchorNode;"
                                    " return !!n && !!n.parentNode.closest('#section-source-files'); })()") ==
                     "true";
        }
        check(opened, "PT_Fades: stepping reaches the match in the collapsed section");
        checkEqual(
            evaluate(page, "document.getElementById('section-source-files').classList.contains('collapsed')"),
            "false", "PT_Fades: going to it opens Source files");
    }

    if (sample("PT_UTF8_EssencePath.aaf")) {
        // The folder name in this path is written from right to left. The path as a whole must
        // still read from left to right, its folders first and the file last.
        checkEqual(pathOrder(page, "#section-source-files .availability-found .path-text"), "ltr in order",
                   "the found path reads in its own order, its right-to-left folder first");
        checkEqual(pathOrder(page, "#section-source-files td.path .path-text"), "ltr in order",
                   "the recorded location reads in its own order");
        const std::string found =
            nlohmann::json::parse(evaluate(page, "document.querySelector('#section-source-files "
                                                 ".availability-found').textContent"))
                .get<std::string>();
        checkEqual(found,
                   "in the AAF\xE2\x80\x99s folder: \xD8\xA7\xD9\x84\xD9\x81\xD9\x88\xD8\xB6\xD9\x89/"
                   "PT_UTF8_EsszxcxBYZCdpbxHBBB.wav",
                   "the found path's text is the path as it is");
        // The recorded location and where the file was found.
        checkEqual(findCount(page, "\xD9\x89/PT_UTF8_Ess"), "\"2/0\"", "find matches across a path's names");
        // A wide and a narrow width: the first hardly has to break anything, while the second
        // makes the names break, which then may happen only at the permitted places.
        for (int width : {1600, 800})
            checkEqual(brokenNames(page, width), "",
                       "PT_UTF8_EssencePath at " + std::to_string(width) +
                           " px: names break at their separators");
    }

    for (const char *name : {"PT_Multichannel_5.1_multi_source.aaf", "DR_Multichannel_7.1_single_source.aaf"})
        if (sample(name))
            for (int width : {1600, 800})
                checkEqual(brokenNames(page, width), "",
                           std::string(name) + " at " + std::to_string(width) +
                               " px: names break at their separators");

    if (sample("MC_Fades.aaf")) {
        checkEqual(
            evaluate(page, "document.querySelector('#section-linked-media .section-count').textContent"),
            "\"0 listed\"", "MC_Fades: the heading's count says it counts the list");
        check(sectionText(page, "linked-media").find("Clips\xE2\x80\x99 source files\t3 not found") !=
                      std::string::npos ||
                  sectionText(page, "linked-media").find("Clips\xE2\x80\x99 source files\n3 not found") !=
                      std::string::npos,
              "MC_Fades: the check's results say what they count", sectionText(page, "linked-media"));
    }

    if (sample("multitrack.aaf")) {
        const std::string linked = sectionText(page, "linked-media");
        check(linked.find("Linked media used on the timeline: 15 files") != std::string::npos &&
                  linked.find("5 picture") != std::string::npos &&
                  linked.find("not used on the timeline") == std::string::npos,
              "multitrack: the picture files its video clips play are used on the timeline", linked);
    }
}

// Every control that takes the keyboard's focus shows it in the page's accent.
void focusRing(Page &page, const std::string &standard) {
    // Rendered first so that the standard report's controls are there. Each visible control is
    // focused in turn and must both hold the focus and match the accent outline.
    evaluate(page, renderScript(standard, "MC_Markers.aaf"));
    const std::string ring =
        nlohmann::json::parse(
            evaluate(
                page,
                "(function () { var seen = [];"
                " var probe = document.createElement('span'); probe.style.color = 'var(--accent)';"
                " document.body.appendChild(probe); var accent = getComputedStyle(probe).color; "
                "probe.remove();"
                " var all = Array.from(document.querySelectorAll('button, a[href], textarea, [tabindex]'))"
                " .filter(function (e) { return e.offsetParent !== null; });"
                " all.forEach(function (e) { e.focus(); var s = getComputedStyle(e);"
                "   seen.push(document.activeElement === e && e.matches(':focus-visible') &&"
                "     s.outlineStyle === 'solid' && s.outlineWidth === '2px' &&"
                "     s.outlineColor === accent ? 'ok' : e.textContent + ' ' + s.outlineStyle + ' ' + "
                "s.outlineColor); });"
                " document.activeElement.blur();"
                " return all.length + ' ' + seen.filter(function (x) { return x !== 'ok'; }).join(', '); "
                "})()"))
            .get<std::string>();
    // With nothing wrong the text ends at the space, as in "12 ". The size test asks for more than
    // two characters, so at least ten controls have to be found, and a page on which none was
    // focusable cannot pass.
    check(ring.size() > 2 && ring.substr(ring.find(' ')) == " " && ring != "0 ",
          "each focused control shows the focus ring in the accent", ring);
}

// The page's own numbers: counts grouped by thousands, a cell with nothing in a column that
// other rows fill shows a dash, and the find bar's current match stands out.
void numbersDashesAndFind(Page &page, const std::string &standard) {
    // Gives source timecodes to the first clip and removes them from the rest. The column
    // therefore stays, because one row fills it, and the other rows show what an empty cell looks
    // like there.
    nlohmann::json report = nlohmann::json::parse(standard);
    report["tracks"][0]["clip_count"] = 64000;
    report["clips"][0]["source_in_timecode"] = "01:00:00:00";
    report["clips"][0]["source_out_timecode"] = "01:00:01:00";
    for (std::size_t i = 1; i < report["clips"].size(); ++i) {
        report["clips"][i].erase("source_in_timecode");
        report["clips"][i].erase("source_out_timecode");
    }
    evaluate(page, renderScript(report.dump(), "MC_Markers.aaf"));
    evaluate(page, "window.applyLayout([], []);");
    check(sectionText(page, "tracks").find("64,000") != std::string::npos,
          "a clip count grouped by thousands");
    check(report["clips"].size() > 1, "the fixture has more than one clip");
    // Finds the column by its heading, since its place depends on which columns are shown. It then
    // compares the filled row with the one below it.
    checkEqual(
        evaluate(page,
                 "(function () { var col = Array.from(document.querySelectorAll("
                 "'#section-clip-events thead th')).findIndex(function (t) { return t.textContent === "
                 "'Source in'; }); var rows = document.querySelectorAll('#section-clip-events tbody tr');"
                 " return col < 0 ? 'no column' : rows[0].children[col].textContent + ' ' +"
                 " rows[1].children[col].textContent; })()"),
        "\"01:00:00:00 \xE2\x80\x94\"", "a column some clips fill shows a dash where a clip has nothing");
    checkEqual(evaluate(page, "getComputedStyle(document.body, '::selection').backgroundColor"),
               "\"rgb(255, 210, 63)\"", "the current find match is painted to stand out");
}

// Exit code 2 stands for wrong arguments, 1 for failed checks and 0 for success. The report
// program and the samples folder come as a pair, so either both are given or neither.
int main(int argc, char **argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s WEBUI_DIR FIXTURE_DIR [VELLOC_REPORT SAMPLES_DIR]\n", argv[0]);
        return 2;
    }
    gtk_init();
    std::string webui = argv[1], fixtures = argv[2];
    std::string reportTool = argc == 5 ? argv[3] : "", samples = argc == 5 ? argv[4] : "";
    if (!samples.empty() && !std::filesystem::is_directory(samples)) {
        std::printf("webui: no samples in %s; the sample checks are skipped\n", samples.c_str());
        // Only the program's name is cleared; the stages with samples look at it alone to decide
        // whether to run.
        reportTool.clear();
    }
    std::string standard = readFile(fixtures + "/standard-report.json");
    std::string recovery = readFile(fixtures + "/recovery-report.json");
    check(!standard.empty() && !recovery.empty(), "fixtures read");

    // The one-file preview fills the page's slots around these texts and inlines the fonts the
    // style sheet names so.
    std::string index = readFile(webui + "/index.html"), css = readFile(webui + "/report.css");
    // These texts are searched for letter by letter by the preview, so even a change of spacing in
    // the page counts as a failure here.
    for (const char *t :
         {"<link rel=\"stylesheet\" href=\"report.css\">", "<script src=\"report.js\"></script>",
          "<section id=\"report\" class=\"state report\" hidden>",
          "<section id=\"empty\" class=\"state empty\">"})
        check(index.find(t) != std::string::npos, std::string("index.html holds ") + t);
    for (const char *t : {"url('fonts/Geist-Variable.woff2')", "url('fonts/GeistMono-Variable.woff2')"})
        check(css.find(t) != std::string::npos, std::string("report.css holds ") + t);

    Page page;
    openPage(page, webui);
    checkEqual(evaluate(page, "document.documentElement.classList.contains('is-app')"), "true",
               "the document-start script ran");
    checkEqual(evaluate(page, "typeof window.renderReport"), "\"function\"", "the page script loaded");
    // The fonts load from beside the page, which also shows the page's content policy lets its own files in.
    const char *fontStates =
        "Array.from(document.fonts).map(f => f.family + ' ' + f.status).sort().join(', ')";
    evaluate(page, "document.fonts.forEach(f => f.load().catch(() => {}));");
    // Each font is asked to load, and a refusal is swallowed so that it shows in the status and
    // not as a script error. The wait ends when none is loading any more, and only then are the
    // states compared.
    spinUntil([&] { return evaluate(page, fontStates).find("loading") == std::string::npos; });
    checkEqual(evaluate(page, fontStates), "\"Velloc Mono loaded, Velloc Sans loaded\"", "both fonts load");

    // The first six stages build on each other: the find counts need the findings that mediaCheck
    // removes, mediaCheck and deliveryFolder need the standard report with request 7, and
    // notReports follows them because it renders. From recoveryReport on, stages render what they
    // need, and previewHandoff puts its mode back before it ends.
    standardReport(page, standard);
    findCollapseAndLayout(page);
    mediaCheck(page);
    deliveryFolder(page);
    closeToken(page);
    notReports(page);
    recoveryReport(page, recovery);
    loadingAndError(page);
    previewHandoff(page, standard);
    contentPolicy(page, webui, fixtures);
    isolatedNames(page, standard, recovery);
    fadeUnits(page, standard);
    recoveryWording(page, recovery);
    searchedOnce(page, standard);
    logoBox(page, standard);
    availabilityInView(page, standard);
    longTables(page, standard);
    clipsInParts(page, standard);
    numbersDashesAndFind(page, standard);
    samplesReadRight(page, reportTool, samples);
    samplesLayOutNames(page, reportTool, samples);
    // Changes the size of the shared window and restores it, so it can stand before the last two
    // stages without affecting what they see.
    narrowWindows(page, standard, reportTool, samples);
    focusRing(page, standard);
    sectionsAsTheProgramLists(page, standard);

    // The shared page is closed before linkPolicy opens its own window, so no handler of the first
    // page runs during that stage. The failures counted there still enter the result below.
    gtk_window_destroy(GTK_WINDOW(page.window));
    linkPolicy();
    if (failures) {
        std::fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("report page checks passed\n");
    return 0;
}
