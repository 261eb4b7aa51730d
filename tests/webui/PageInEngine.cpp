// Loads the report page in a real web engine and drives it the way the application does: the
// prelude and render script, the page functions, and the page's script messages.
//
// It needs a display; the test runs it under xvfb-run with a private D-Bus session.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string &what, const std::string &detail = {}) {
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "FAILED: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
}

void checkEqual(const std::string &actual, const std::string &expected, const std::string &what) {
    check(actual == expected, what, "expected [" + expected + "], got [" + actual + "]");
}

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

struct Messages {
    std::vector<std::string> readyFiles;
    std::vector<double> readyIds;
    int findPosts = 0;
    std::vector<std::string> actions;
};

struct Page {
    GtkWidget *window = nullptr;
    WebKitWebView *view = nullptr;
    Messages messages;
    bool loaded = false;
};

// Runs the main loop until done() holds; a guard against a page that never answers, not a
// measure of speed.
template <typename Done> bool spinUntil(Done done) {
    gint64 giveUpAt = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > giveUpAt)
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

void spinIdle() {
    // Lets queued messages from the page arrive.
    for (int i = 0; i < 50; ++i)
        g_main_context_iteration(nullptr, FALSE);
    bool fired = false;
    g_timeout_add(
        50,
        [](gpointer data) {
            *static_cast<bool *>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &fired);
    spinUntil([&] { return fired; });
}

struct Evaluation {
    bool done = false;
    std::string json;
    std::string error;
};

// Evaluates a script and returns its value as JSON text ("undefined" when it has none).
std::string evaluate(Page &page, const std::string &script, std::string *error = nullptr) {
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
    if (error)
        *error = result.error;
    else
        check(result.error.empty(), "script ran: " + script.substr(0, 80), result.error);
    return result.json;
}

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

void onFind(WebKitUserContentManager *, JSCValue *, gpointer data) {
    ++static_cast<Messages *>(data)->findPosts;
}

void onAction(WebKitUserContentManager *, JSCValue *body, gpointer data) {
    char *json = jsc_value_to_json(body, 0);
    nlohmann::json parsed = nlohmann::json::parse(json ? json : "null", nullptr, false);
    g_free(json);
    std::string action =
        parsed.is_object() && parsed["action"].is_string() ? parsed["action"].get<std::string>() : "";
    std::string id = parsed.is_object() ? parsed["requestId"].dump() : "";
    static_cast<Messages *>(data)->actions.push_back(action + " " + id);
}

void openPage(Page &page, const std::string &webuiDir) {
    WebKitUserContentManager *content = webkit_user_content_manager_new();
    for (const char *name : {"aafFind", "aafReady", "aafAction"})
        webkit_user_content_manager_register_script_message_handler(content, name, nullptr);
    g_signal_connect(content, "script-message-received::aafReady", G_CALLBACK(onReady), &page.messages);
    g_signal_connect(content, "script-message-received::aafFind", G_CALLBACK(onFind), &page.messages);
    g_signal_connect(content, "script-message-received::aafAction", G_CALLBACK(onAction), &page.messages);
    WebKitUserScript *isApp = webkit_user_script_new(
        "document.documentElement.classList.add('is-app');", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, isApp);
    webkit_user_script_unref(isApp);

    page.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    page.window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(page.window), 900, 600);
    gtk_window_set_child(GTK_WINDOW(page.window), GTK_WIDGET(page.view));
    gtk_window_present(GTK_WINDOW(page.window));

    g_signal_connect(page.view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             static_cast<Page *>(data)->loaded = true;
                     }),
                     &page);
    gchar *uri = g_filename_to_uri((webuiDir + "/index.html").c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(page.view, uri);
    g_free(uri);
    check(spinUntil([&] { return page.loaded; }), "the page loads");
}

// The application's render script: the prelude, then the render call.
std::string renderScript(const std::string &reportText, const std::string &fileName) {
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

const char *kVisibleSections =
    "JSON.stringify(Array.from(document.querySelectorAll('#report-body .report-section'))"
    ".filter(s => !s.hidden).map(s => s.dataset.section))";

std::string bodyText(Page &page) {
    return nlohmann::json::parse(evaluate(page, "document.getElementById('report-body').innerText"))
        .get<std::string>();
}

std::string findCount(Page &page, const std::string &query) {
    // Read as "total/index", whatever order the engine gives the object's keys.
    return evaluate(page, "(function () { var r = window.aafFindCount(" + literal(query) +
                              "); return r.total + '/' + r.index; })()");
}

void standardReport(Page &page, const std::string &report) {
    size_t readyBefore = page.messages.readyIds.size();
    checkEqual(evaluate(page, renderScript(report, "MC_Markers.aaf")), "true", "a standard report renders");
    spinUntil([&] { return page.messages.readyIds.size() > readyBefore; });
    spinIdle();
    check(page.messages.readyIds.size() == readyBefore + 1, "one aafReady per render");
    if (page.messages.readyIds.size() == readyBefore + 1) {
        checkEqual(page.messages.readyFiles.back(), "MC_Markers.aaf", "aafReady names the file");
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
    checkEqual(evaluate(page, "document.querySelectorAll('#report-body b').length"), "0",
               "report text never becomes markup");
    checkEqual(evaluate(page, "document.getElementById('report').hidden"), "false", "the report is visible");
}

void recoveryReport(Page &page, const std::string &report) {
    size_t readyBefore = page.messages.readyIds.size();
    checkEqual(evaluate(page, renderScript(report, "multiple_top_level_mobs.aaf")), "true",
               "a Recovery Report renders");
    spinUntil([&] { return page.messages.readyIds.size() > readyBefore; });
    spinIdle();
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

void findCollapseAndLayout(Page &page) {
    // The source name is in the source-files table, the finding and (hidden) the two clips.
    checkEqual(findCount(page, "1000HZ-18dbs16b44.1k"), "\"3/0\"",
               "matches counted case-insensitively, hidden sections not counted");
    checkEqual(findCount(page, "no such text anywhere"), "\"0/0\"", "no match");
    evaluate(page,
             "window.getSelection().removeAllRanges(); window.find('1000hz-18dbs16b44.1k', false, false, "
             "true, false, false, false); window.find('1000hz-18dbs16b44.1k', false, false, true, false, "
             "false, false);");
    checkEqual(findCount(page, "1000hz-18dbs16b44.1k"), "\"3/2\"", "the index is the current match's place");
    checkEqual(evaluate(page, "window.getSelection().toString()"), "\"1000hz-18dbs16b44.1k\"",
               "counting leaves the selection where it was");

    evaluate(page, "document.getElementById('section-tracks').dataset.probe = 'kept';");
    int findPostsBefore = page.messages.findPosts;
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

    evaluate(page, "window.collapseAllSections && window.collapseAllSections();");
    checkEqual(
        evaluate(page, "document.querySelectorAll('#report-body .report-section:not(.collapsed)').length"),
        "0", "every section collapsed");
    checkEqual(findCount(page, "1000hz-18dbs16b44.1k"), "\"0/0\"",
               "collapsed sections hide their text from find");
    checkEqual(findCount(page, "Linked picture & media"), "\"1/0\"", "section headings stay visible");
    evaluate(page, "window.expandAllSections && window.expandAllSections();");
    checkEqual(evaluate(page, "document.querySelectorAll('#report-body .report-section.collapsed').length"),
               "0", "every section expanded");
    checkEqual(findCount(page, "1000hz-18dbs16b44.1k"), "\"5/0\"", "expanded text findable again");
    spinIdle();
    check(page.messages.findPosts >= findPostsBefore + 3, "aafFind posted when the findable text changes");
}

void mediaCheck(Page &page) {
    const char *cell =
        "document.querySelector('[data-ref=\"060a2b340101010501010f10130000000b01e9840324a506c97318c04"
        "da9a950\"]').dataset.state";
    checkEqual(evaluate(page, cell), "\"not_checked\"", "a source starts unchecked");
    evaluate(page, "window.setMediaCheckState && window.setMediaCheckState(6, \"checking\");");
    checkEqual(evaluate(page, cell), "\"not_checked\"", "another request's checking state is ignored");
    evaluate(page, "window.setMediaCheckState && window.setMediaCheckState(7, \"checking\");");
    checkEqual(evaluate(page, cell), "\"checking\"", "the report's own request shows checking");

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
    evaluate(page, "window.applyMediaCheck && window.applyMediaCheck(" + literal("{ not json") + ");");
    checkEqual(evaluate(page, cell), "\"checking\"", "a payload that is not JSON is ignored");
    evaluate(page, "window.applyMediaCheck && window.applyMediaCheck(" + literal(payload(7)) + ");");
    checkEqual(evaluate(page, cell), "\"not_found\"", "the report's own media check fills the states");
    checkEqual(evaluate(page, "document.querySelector('[data-ref=\"linked:0\"]').dataset.state"),
               "\"readable\"", "linked media states filled in");
    std::string text = bodyText(page);
    check(text.find("Found beside the AAF <i>file</i>") != std::string::npos,
          "the availability note shown as text");
    checkEqual(evaluate(page, "document.querySelectorAll('#report-body .finding').length"), "0",
               "the payload's findings replace the report's");
}

void deliveryFolder(Page &page) {
    evaluate(page, "document.querySelector('#report-body .folder-check').click();");
    spinUntil([&] { return !page.messages.actions.empty(); });
    check(page.messages.actions.size() == 1 && page.messages.actions[0] == "checkDeliveryFolder 7",
          "the delivery-folder button asks the application for its report's request",
          page.messages.actions.empty() ? "no message" : page.messages.actions[0]);
}

void closeToken(Page &page) {
    const char *label = "document.getElementById('velloc-close-token').getAttribute('aria-label')";
    const std::string token = "velloc-close-1f2e-0123456789abcdef0123456789abcdef";
    evaluate(page, "window.vellocSetCloseToken && window.vellocSetCloseToken('" + token + "')");
    checkEqual(evaluate(page, label), "\"" + token + "\"", "the close-token marker carries the token");
    checkEqual(evaluate(page, "document.getElementById('velloc-close-token').getAttribute('role')"),
               "\"group\"", "the marker is a group");
    evaluate(page, "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken('velloc-close-9-00')");
    checkEqual(evaluate(page, label), "\"" + token + "\"", "withdrawing another token leaves the marker");
    evaluate(page, "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken('" + token + "')");
    checkEqual(evaluate(page, label), "null", "withdrawing the token clears the marker");
    evaluate(page, "window.vellocSetCloseToken && window.vellocSetCloseToken('" + token + "')");
    evaluate(page, "window.vellocSetCloseToken && window.vellocSetCloseToken('')");
    checkEqual(evaluate(page, label), "null", "the empty token clears the marker");
}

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
    page.messages.actions.clear();
    evaluate(page, "document.querySelector('#open-in-app a').click();");
    spinUntil([&] { return !page.messages.actions.empty(); });
    check(page.messages.actions.size() == 1 && page.messages.actions[0] == "openInApp 7",
          "the link asks for the open with its report's request",
          page.messages.actions.empty() ? "no message" : page.messages.actions[0]);
    checkEqual(evaluate(page, "location.hash"), "\"\"", "following the link leaves the page where it is");
    const std::string explanation = "Velloc could not be opened from here. <b>Open</b> Velloc.";
    evaluate(page, "window.setOpenInAppUnavailable && window.setOpenInAppUnavailable(" +
                       literal(explanation) + ");");
    checkEqual(evaluate(page, shown), nlohmann::json("text " + explanation).dump(),
               "the explanation replaces the link, as text");
    render("window.Velloc.quicklook = false; window.Velloc.capabilities = {};");
}

} // namespace

// A report of thousands of clips with Clip Events shown: the rows are built a block at a
// time, while find, copy and print still reach every row.
void longTables(Page &page, const std::string &standard) {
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
    script.replace(script.find(hidden), hidden.size(), "window.Velloc.hiddenSections = [];");
    size_t readyBefore = page.messages.readyIds.size();
    checkEqual(evaluate(page, script), "true", "a long report renders");
    spinUntil([&] { return page.messages.readyIds.size() > readyBefore; });
    spinIdle();

    const char *builtRows =
        "document.querySelectorAll('[data-section=\"clip-events\"] tbody tr:not(.pending-row)').length";
    const int built = std::stoi(evaluate(page, builtRows));
    check(built >= 100 && built < rows,
          "only the rows near the view are built (" + std::to_string(built) + ")");

    // Counting reads every row and leaves the selection alone.
    int take4 = 0;
    for (int i = 0; i < rows - 1; ++i)
        take4 += ("take " + std::to_string(i)).find("take 4") == 0;
    evaluate(page, "window.getSelection().removeAllRanges();");
    checkEqual(findCount(page, "TAKE 4"), "\"" + std::to_string(take4) + "/0\"", "every row is counted");
    checkEqual(findCount(page, "quokka end"), "\"1/0\"", "a row not built yet is counted");
    checkEqual(evaluate(page, "window.getSelection().rangeCount"), "0", "counting selects nothing");

    // A step selects the match, builds its row and brings it into view.
    checkEqual(evaluate(page, "window.aafFindStep('quokka end', false, true)"), "true",
               "a step finds a late row");
    checkEqual(evaluate(page, "window.getSelection().toString()"), "\"Quokka end\"", "the match is selected");
    checkEqual(findCount(page, "quokka end"), "\"1/1\"", "the selected match is the current one");
    spinIdle();
    checkEqual(evaluate(page,
                        "(function () { var b = window.getSelection().getRangeAt(0).getBoundingClientRect();"
                        " return b.height > 0 && b.top >= 0 && b.bottom <= window.innerHeight; })()"),
               "true", "the current match is in view");

    // Next and previous move along the matches, wrapping at the ends.
    const std::string query = "take 499";
    const std::string step = "window.aafFindStep('" + query + "', ";
    evaluate(page, step + "false, true)");
    checkEqual(findCount(page, query), "\"10/1\"", "a new search starts at the top");
    evaluate(page, step + "false, false)");
    checkEqual(findCount(page, query), "\"10/2\"", "the next match");
    checkEqual(evaluate(page, "window.getSelection().toString()"), "\"take 499\"", "its text is selected");
    evaluate(page, step + "true, false)");
    evaluate(page, step + "true, false)");
    checkEqual(findCount(page, query), "\"10/10\"", "going back from the first wraps to the last");
    evaluate(page, step + "false, false)");
    checkEqual(findCount(page, query), "\"10/1\"", "going on from the last wraps to the first");

    // Copy: a selection over the whole section copies every row, built or not.
    evaluate(page, "(function () { var r = document.createRange();"
                   " r.selectNodeContents(document.getElementById('section-clip-events'));"
                   " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); })()");
    const std::string copied =
        nlohmann::json::parse(evaluate(page, "(function () { var d = new DataTransfer();"
                                             " document.dispatchEvent(new ClipboardEvent('copy', { "
                                             "clipboardData: d, bubbles: true, cancelable: true }));"
                                             " return d.getData('text/plain'); })()"))
            .get<std::string>();
    check(copied.find("Clip Events") != std::string::npos, "the copy holds the section's heading");
    check(copied.find("take 0\t") != std::string::npos && copied.find("Quokka end\t") != std::string::npos,
          "the copy holds the first and the last row");
    check(std::count(copied.begin(), copied.end(), '\n') >= rows, "the copy holds a line per row");

    // Hidden, the section's rows are not counted; shown again, they are.
    evaluate(page, "window.applyLayout([], ['clip-events']);");
    checkEqual(findCount(page, "quokka end"), "\"0/0\"", "a hidden section is not counted");
    evaluate(page, "window.applyLayout([], []);");

    // Printing builds every row.
    evaluate(page, "window.dispatchEvent(new Event('beforeprint'));");
    checkEqual(evaluate(page, builtRows), std::to_string(rows), "every row is built for paper");
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WEBUI_DIR FIXTURE_DIR\n", argv[0]);
        return 2;
    }
    gtk_init();
    std::string webui = argv[1], fixtures = argv[2];
    std::string standard = readFile(fixtures + "/standard-report.json");
    std::string recovery = readFile(fixtures + "/recovery-report.json");
    check(!standard.empty() && !recovery.empty(), "fixtures read");

    // The one-file preview is made by replacing these texts in the page's own files.
    std::string index = readFile(webui + "/index.html"), css = readFile(webui + "/report.css");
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
    spinUntil([&] { return evaluate(page, fontStates).find("loading") == std::string::npos; });
    checkEqual(evaluate(page, fontStates), "\"Velloc Mono loaded, Velloc Sans loaded\"", "both fonts load");

    standardReport(page, standard);
    findCollapseAndLayout(page);
    mediaCheck(page);
    deliveryFolder(page);
    closeToken(page);
    notReports(page);
    recoveryReport(page, recovery);
    loadingAndError(page);
    previewHandoff(page, standard);
    longTables(page, standard);

    gtk_window_destroy(GTK_WINDOW(page.window));
    if (failures) {
        std::fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("report page checks passed\n");
    return 0;
}
