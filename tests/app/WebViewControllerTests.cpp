/*
 * Tests the report window from the opening of a file to its rendering, printing and export, along
 * with the menu, the navigation rule, launch arguments and the application delegate. `Harness`
 * puts a real controller over headless parts, and its work waits until a test runs a build, the
 * queue or the clock. `openReport` queues a build, `Harness::build` returns a report or throws as
 * `outcomes` says for the file's name, and the result reaches `ScriptedWebView::call`, which
 * records it and may hold or replace the answer. The page's aafReady message then marks the report
 * as rendered. A test therefore sets its outcomes and page switches first, then calls `appear`,
 * opens a file and runs its build.
 */
#include "Velloc/app/AppDelegate.h"
#include "Velloc/app/ExportFiles.h"
#include "Velloc/app/PageNavigation.h"
#include "Velloc/report/model/JSONStringLiteral.h"
#include "Velloc/report/model/ReportVocabulary.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "Velloc/session/PageCall.h"
#include "WindowFixture.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::LogLevel;

// Shown when a report was built but the page could not render it. The text is spelled out here,
// not taken from the application, so a changed wording fails `RenderCompletion`.
const std::string displayFailureMessage =
    "This is a problem in Velloc, not evidence that the file is damaged. Open the file again; if it happens "
    "again, please report it with the file name.";
const std::string displayFailureTitle = "Velloc couldn’t display this report";

// The headless page, except that the render answer can be set as a test needs.
class ScriptedWebView : public app::HeadlessReportWebView {
  public:
    using HeadlessReportWebView::HeadlessReportWebView;
    // While this is set, a render call gets this answer and never reaches the headless page, so
    // the page does not send its own aafReady either. A test can then send that message itself.
    std::optional<platform::ScriptResult> renderAnswer;
    // The script text of each call, in order; `calls` holds the same calls as values.
    std::vector<std::string> sent;
    // Where the text of the last render call is held.
    const char *renderedJSON = nullptr;
    // The print ends saying it failed, and writes nothing.
    bool printFails = false;
    // The print ends saying it succeeded, and leaves an empty file.
    bool printWritesEmpty = false;
    // The print never reports its end.
    bool printNeverEnds = false;
    // The print writes its file, then reports that it failed.
    bool printFailsAfterWriting = false;

    // Parts of a long report's clips wait in `heldParts` until a test lets them through.
    bool holdClipParts = false;
    // Running an entry does not remove it, so the size is the number of parts sent since the last
    // clear, not the number still waiting.
    std::vector<std::function<void()>> heldParts;

    // Records each call before deciding what becomes of it, so a held or replaced call still shows
    // in `sent` and `calls`. A clip part may be held, a render may get the set answer, and
    // anything else goes to the headless page.
    void call(const platform::PageCall &call,
              std::function<void(const platform::ScriptResult &)> done) override {
        sent.push_back(call.script());
        // The view takes only calls that wrap a `page::Call`: the value is used without a check
        // for another kind.
        const page::Call &value = *call.value<page::Call>();
        calls.push_back(value);
        // The address is that of the text in the call passed in, not in the copy just added to
        // `calls`, so that copying does not affect the comparison made with it. It is for
        // comparing addresses, not for reading later.
        if (auto *render = std::get_if<page::RenderWindowReport>(&value))
            renderedJSON = render->reportJSON.data();
        if (holdClipParts && std::holds_alternative<page::AppendReportClips>(value)) {
            // Both the call and its callback are captured by value, since the reference ends with
            // this function while the part may wait much longer.
            heldParts.push_back([this, call, done = std::move(done)] { HeadlessWebView::call(call, done); });
            return;
        }
        if (renderAnswer && std::holds_alternative<page::RenderWindowReport>(value)) {
            // The answer is posted and not given at once, so the caller has returned before its
            // callback runs. It is copied, so a later change of `renderAnswer` does not alter an
            // answer under way.
            queue().post([done, answer = *renderAnswer] { done(answer); });
            return;
        }
        HeadlessWebView::call(call, std::move(done));
    }
    // Imitates the ways in which a print can end. The printed settings are recorded first, as the
    // application gave them, because the copy passed on may lose its destination.
    void print(const platform::PrintSettings &settings, std::function<void(bool)> done) override {
        platform::PrintSettings copy = settings;
        printed.push_back(settings);
        // Dropping the callback lets the print go on below while nobody hears of its end.
        if (printNeverEnds)
            done = nullptr;
        if (printFails || printWritesEmpty) {
            // Opening the file and closing it at once leaves it there with no content.
            if (printWritesEmpty && settings.destination)
                std::ofstream(*settings.destination, std::ios::binary | std::ios::trunc);
            // Without a destination the headless print cannot write over the empty file. It then
            // serves only to call back in its usual way, and its own result is replaced by the one
            // the test asked for.
            copy.destination.reset();
            HeadlessWebView::print(copy, [done = std::move(done), ok = !printFails](bool) {
                if (done)
                    done(ok);
            });
            return;
        }
        // Here the headless print does write its file, and only the report of success is turned
        // round. The old callback is moved into the new one before the assignment, so the same
        // name can carry both.
        if (printFailsAfterWriting && done)
            done = [done = std::move(done)](bool) { done(false); };
        HeadlessWebView::print(copy, std::move(done));
    }
    std::vector<platform::PrintSettings> printed;
    // `Harness` sets this before it creates the controller. `queue()` uses it unchecked, so a view
    // built without a harness must set it before `renderAnswer` is used.
    platform::MainQueue *queuePointer = nullptr;
    platform::MainQueue &queue() { return *queuePointer; }

    // The calls made to the page, as values.
    std::vector<page::Call> calls;
    template <class Kind> std::vector<Kind> callsOf() const { return fixtures::callsOf<Kind>(calls); }
    // In the order they were shown and without their titles; tests that need the title take the
    // `ShowError` calls themselves.
    std::vector<std::string> errorMessages() const {
        std::vector<std::string> messages;
        for (const page::ShowError &error : callsOf<page::ShowError>())
            messages.push_back(error.message);
        return messages;
    }
    std::vector<std::string> loadingNames() const {
        std::vector<std::string> names;
        for (const page::ShowLoading &loading : callsOf<page::ShowLoading>())
            names.push_back(loading.fileName);
        return names;
    }
};

using fixtures::TempFolder;

// What `Harness::build` does for a file. `report` must stay first: a file with no entry in
// `outcomes` gets the map's default, the value 0, and so builds a plain report.
enum class Outcome {
    report,
    longReport,                // a report of more clips than the page takes with it
    longReportUnwritable,      // such a report with a clip that cannot be written
    longReportUnwritableFirst, // the same, the clip in the first part
    internal,
    access,
    limit,
    noComposition,
    other
};

// Five parts of at most 2,000.
constexpr std::size_t longReportClips = 9500;
// Small parts, so that a long report has more of them than go at once.
constexpr std::size_t clipsPerTestPart = 500;
// Must equal the number of parts the application lets be on their way together. With 9,500 clips
// in parts of 500 there are 19 parts, so 11 of them wait for an earlier one to be taken.
constexpr std::size_t partsAtOnce = 8;

// A controller with all it works on. Nothing happens by itself: builds wait in `background`,
// answers wait in `queue`, and time moves only when a test advances `clock`.
struct Harness {
    // Without the page the WebUI folder is missing too. `launch` is given without the program's
    // name, which is added here because the argument reader expects it first.
    explicit Harness(bool withPage = true, std::vector<std::string> launch = {}) {
        view.queuePointer = &queue;
        view.defaultPaper = platform::PaperSize::letter();
        if (withPage) {
            fs::create_directories(root.path / "WebUI");
            std::ofstream(root.path / "WebUI" / "index.html") << "<!DOCTYPE html><html><body></body></html>";
        }
        launch.insert(launch.begin(), "velloc");
        arguments = LaunchArguments::take(launch);
        fs::create_directories(root.path / "home");
        // Made last in the constructor, when the page file, the arguments and the home folder are
        // in place.
        controller = std::make_unique<WebViewController>(
            ControllerEnvironment{queue, background, view, window, workspace, resources, arguments, settings,
                                  [this](const fs::path &file, std::uint64_t id) { return build(file, id); },
                                  [this] { ++quits; }, root.path / "home", nullptr});
    }

    // Stands for the run that reads a file. The name is recorded before anything can throw, so
    // `built` counts failed runs as well.
    ReportRunResult build(const fs::path &file, std::uint64_t id) {
        built.push_back(file.filename().string());
        switch (outcomes[file.filename().string()]) {
        case Outcome::report:
        case Outcome::longReport:
        case Outcome::longReportUnwritable:
        case Outcome::longReportUnwritableFirst:
            break;
        case Outcome::internal:
            throw ReportProjectionError::internalFailure("x");
        case Outcome::access:
            // The code "no such file" matters: the application words its message by it, as the
            // error table shows.
            throw ReportProjectionError::accessFailure(
                "x", std::make_error_code(std::errc::no_such_file_or_directory));
        case Outcome::limit:
            throw ReportProjectionError::inspectionLimit("x");
        case Outcome::noComposition:
            throw ReportProjectionError::noComposition();
        case Outcome::other:
            throw std::runtime_error("the disk went away");
        }
        ReportRunResult result{ReportModel{}, ""};
        result.model.reportKind = ReportKind::standard;
        // The request's id goes into both the model and the text, so a test can tell which open a
        // model came from.
        result.model.reportIdentity.requestID = id;
        result.json = json{{"report_identity", {{"request_id", id}}}, {"report_kind", "standard"}}.dump();
        const Outcome outcome = outcomes[file.filename().string()];
        if (outcome == Outcome::longReport || outcome == Outcome::longReportUnwritable ||
            outcome == Outcome::longReportUnwritableFirst) {
            result.model.clips.emplace(longReportClips);
            // Positions start at 0 but clip indexes at 1, so the clip at position 500, the first
            // of the second part, has index 501.
            for (std::size_t i = 0; i < longReportClips; ++i)
                (*result.model.clips)[i].clipIndex = static_cast<std::int64_t>(i + 1);
            // In the ninth part, which goes once the page has taken the first.
            if (outcome == Outcome::longReportUnwritable)
                (*result.model.clips)[4001].name = CompactText("\xff");
            // The byte 0xff is never valid in UTF-8, so the clip's name cannot be written as JSON.
            // Position 1 lies in the first part, which covers 0 to 499; position 4001 above lies
            // in the ninth, 4000 to 4499.
            if (outcome == Outcome::longReportUnwritableFirst)
                (*result.model.clips)[1].name = CompactText("\xff");
            // In parts, as the application's run writes a long report.
            writeReportPageText(result, clipsPerTestPart);
        }
        // The address of the text before it leaves the build. It matches that of the render call
        // only if the text is moved, and never copied, on the way to the page.
        builtJSON.push_back(result.json.data());
        return result;
    }

    // Loads the page and lets it finish.
    void appear() {
        // The load begins here but its end comes through the queue. Until that has run, the page
        // is not ready and an opened file only waits.
        controller->viewDidAppear();
        queue.runPending();
    }
    // `index` counts the builds still pending, and a build that has run leaves the list, so the
    // later ones move down. The queue is run afterwards because the build's result, and the page's
    // answer to it, arrive there.
    void runBuild(std::size_t index) {
        background.runAt(index);
        queue.runPending();
    }
    // Lists the files for which a render was asked, including those whose render then failed.
    std::vector<std::string> renderedFiles() const {
        std::vector<std::string> files;
        for (const page::RenderWindowReport &render : view.callsOf<page::RenderWindowReport>())
            files.push_back(render.fileName);
        return files;
    }

    // Members are made in this order and destroyed in the reverse one. The clock must precede the
    // queue and the queue the view, and the controller stays last so that it goes before
    // everything it refers to.
    TempFolder root;
    platform::VirtualClock clock;
    platform::MainQueue queue{clock};
    platform::ManualBackgroundWork background;
    ScriptedWebView view{queue};
    platform::HeadlessWindow window;
    platform::HeadlessWorkspace workspace;
    platform::FolderResources resources{root.path, std::string("1.2.3")};
    LaunchArguments arguments;
    // Kept in the temporary folder, so no test reads or changes the settings of whoever runs it.
    settings::SettingsStore settings{root.path / "config" / "settings.json"};
    std::map<std::string, Outcome> outcomes;
    std::vector<std::string> built;
    // Where the text of each build's result is held.
    std::vector<const char *> builtJSON;
    // Counts the requests to quit and does not act on them, so a test can tell one from two.
    int quits = 0;
    std::unique_ptr<WebViewController> controller;
};

TEST(WebViewControllerTest, OnlyTheLatestOpenRendersWhateverOrderBuildsFinishIn) {
    struct Case {
        const char *name;
        Outcome first, second;
        std::vector<std::size_t> runOrder; // indices into the pending builds, as they shrink
        bool secondRenders;
        bool errorShown;
    };
    // With two builds pending, {1, 0} runs b's and then a's, while {0, 0} runs a's and then b's,
    // which has moved to index 0. In the third row it is b, the latest open, that fails, so its
    // error shows. In the last a fails after b has rendered, and its error must not replace b's
    // report.
    const Case cases[] = {
        {"second finishes first", Outcome::report, Outcome::report, {1, 0}, true, false},
        {"first finishes first", Outcome::report, Outcome::report, {0, 0}, true, false},
        {"first throws late", Outcome::report, Outcome::limit, {0, 0}, false, true},
        {"stale build throws", Outcome::internal, Outcome::report, {1, 0}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.outcomes = {{"a.aaf", c.first}, {"b.aaf", c.second}};
        h.appear();
        h.controller->openReport(h.root.path / "a.aaf");
        h.controller->openReport(h.root.path / "b.aaf");
        // A second open does not take the first build out of the background: both stay, and the
        // older result is dropped only when it arrives.
        ASSERT_EQ(h.background.pendingCount(), 2u);
        for (auto index : c.runOrder)
            h.runBuild(index);
        EXPECT_EQ(h.built.size(), 2u) << "both runs went to their end";
        EXPECT_EQ(h.renderedFiles(),
                  c.secondRenders ? std::vector<std::string>{"b.aaf"} : std::vector<std::string>{});
        EXPECT_EQ(h.view.errorMessages().size(), c.errorShown ? 1u : 0u);
        if (c.secondRenders) {
            ASSERT_TRUE(h.controller->currentModel() != nullptr);
            // Ties the accepted model to the latest request by id, not only by the file's name.
            EXPECT_EQ(h.controller->currentModel()->reportIdentity.requestID,
                      h.controller->requests().current->id);
            EXPECT_EQ(h.window.title(), "b.aaf");
            EXPECT_TRUE(h.controller->reportRendered()) << "the page answered aafReady";
        }
    }
}

TEST(WebViewControllerTest, OpensBeforeThePageIsReadyWaitInOneSlot) {
    Harness h;
    h.controller->openReport(h.root.path / "a.aaf");
    h.controller->openReport(h.root.path / "b.aaf");
    // The slot holds one file, so the second open has replaced the first and a.aaf is not opened
    // later.
    EXPECT_EQ(h.controller->pendingURL(), h.root.path / "b.aaf");
    EXPECT_TRUE(h.view.sent.empty());
    h.appear();
    // Opening from the slot begins once the page is ready, and empties the slot.
    EXPECT_EQ(h.view.loadingNames(), std::vector<std::string>{"b.aaf"});
    EXPECT_FALSE(h.controller->pendingURL().has_value());
    EXPECT_EQ(h.view.documentStartScripts(),
              std::vector<std::string>{"document.documentElement.classList.add('is-app');"});
    // The names under which the page can post messages to the application; the controller acts on
    // each of them in `handleScriptMessage`.
    EXPECT_EQ(h.view.messageHandlerNames(), (std::vector<std::string>{"aafAction", "aafFind", "aafReady"}));
}

TEST(WebViewControllerTest, MissingPageShowsABuiltInPageNamingIt) {
    // Made before the harness, so it catches the line whether it is written while the controller
    // is made or when the view appears.
    platform::LogCapture capture;
    Harness h(false);
    h.appear();
    h.controller->openReport(h.root.path / "a.aaf");
    EXPECT_TRUE(capture.contains("webview", LogLevel::error, "WebUI/index.html missing from bundle"));
    EXPECT_NE(h.view.pageHTML().find("WebUI/index.html"), std::string::npos);
    // The built-in page does not count as the report page. It never becomes ready, so the opened
    // file stays in the slot and no call is sent.
    EXPECT_FALSE(h.controller->page().ready());
    EXPECT_EQ(h.controller->pendingURL(), h.root.path / "a.aaf");
    EXPECT_TRUE(h.view.sent.empty());
}

TEST(WebViewControllerTest, RenderCompletion) {
    using platform::ScriptResult;
    struct Case {
        const char *name;
        std::optional<ScriptResult> answer; // none: the headless page answers
        std::vector<std::string> launch;
        bool displayFailure;
    };
    // Only a plain false or a script error counts as a failed render; no value, or a value that is
    // not a boolean, passes. The last two rows set no answer, so the headless page judges the text
    // it is given.
    const Case cases[] = {
        {"true", ScriptResult{json(true), std::nullopt}, {}, false},
        {"no value", ScriptResult{}, {}, false},
        {"a number", ScriptResult{json(3), std::nullopt}, {}, false},
        {"false", ScriptResult{json(false), std::nullopt}, {}, true},
        {"script error", ScriptResult{std::nullopt, "TypeError: x"}, {}, true},
        {"forced failure", std::nullopt, {"-VellocForceDisplayFailure", "YES"}, true},
        {"hook off", std::nullopt, {"-VellocForceDisplayFailure", "NO"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(true, c.launch);
        h.view.renderAnswer = c.answer;
        h.outcomes["Reel 3.aaf"] = Outcome::report;
        h.appear();
        h.controller->openReport(h.root.path / "Reel 3.aaf");
        h.runBuild(0);
        const auto errors = h.view.callsOf<page::ShowError>();
        if (c.displayFailure) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].message, displayFailureMessage);
            EXPECT_EQ(errors[0].title, displayFailureTitle);
            // A failed render takes back the file's name and path from the window, although the
            // build itself succeeded and its model is kept.
            EXPECT_EQ(h.window.title(), "Velloc");
            EXPECT_FALSE(h.window.representedFile().has_value());
            EXPECT_FALSE(h.controller->reportRendered());
            EXPECT_TRUE(h.controller->currentModel() != nullptr) << "the accepted model stays";
        } else {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(h.window.title(), "Reel 3.aaf");
            EXPECT_EQ(h.window.representedFile(), h.root.path / "Reel 3.aaf");
        }
        // Index 1 is the value of the pair, as these launch lists leave out the program's name.
        const bool forced = !c.launch.empty() && c.launch[1] == "YES";
        const auto renders = h.view.callsOf<page::RenderWindowReport>();
        // The hook works by sending text that is not JSON, so the failure comes from the page
        // itself. The other rows must not have their text replaced.
        EXPECT_EQ(!renders.empty() && renders.back().reportJSON == "{ not json", forced);
    }
}

TEST(WebViewControllerTest, TheRenderCallTakesTheRunsTextWithoutACopy) {
    // A long report's text runs to tens of megabytes: the render call holds
    // the very text the run wrote, not a second copy of it.
    for (const Outcome outcome : {Outcome::report, Outcome::longReport}) {
        Harness h;
        h.outcomes["a.aaf"] = outcome;
        h.appear();
        h.controller->openReport(h.root.path / "a.aaf");
        h.runBuild(0);
        ASSERT_EQ(h.builtJSON.size(), 1u);
        ASSERT_NE(h.view.renderedJSON, nullptr) << "the report was rendered";
        // Compares the two pointers, not the characters: an equal copy held elsewhere would fail.
        EXPECT_EQ(h.view.renderedJSON, h.builtJSON[0]);
    }
}

TEST(WebViewControllerTest, ErrorMessageTable) {
    // The message shown for each way a build can end badly. An exception that is not one of the
    // report's own errors is shown with its own text, as in the last row.
    const std::pair<Outcome, std::string> cases[] = {
        {Outcome::internal,
         "Velloc couldn’t process this file. This is a problem in Velloc, not evidence that the "
         "file is damaged. Open it again; if it happens again, please report it with the file "
         "name."},
        // The read's own reason (here: no such file) is told by the file's
        // name and place ("{path}" stands for it).
        {Outcome::access,
         "Velloc can’t find “a.aaf”. There is no file at {path}. It may have been moved, renamed or deleted, "
         "or the drive or share that held it is not connected."},
        {Outcome::limit,
         "Velloc reached its reading limits before it finished this file. Nothing here says the file "
         "is damaged, only that it could not be read all the way through."},
        {Outcome::noComposition, "This AAF doesn't contain a sequence, so there's nothing to report."},
        {Outcome::other, "the disk went away"},
    };
    for (const auto &[outcome, message] : cases) {
        SCOPED_TRACE(message);
        platform::LogCapture capture;
        Harness h;
        h.outcomes["a.aaf"] = outcome;
        h.appear();
        h.controller->openReport(h.root.path / "a.aaf");
        h.runBuild(0);
        std::string shown = message;
        // The temporary folder's name is known only when the test runs, so the path is put in
        // here. The 6 is the length of "{path}"; rows without it stay as they are.
        if (const std::size_t at = shown.find("{path}"); at != std::string::npos)
            shown.replace(at, 6, (h.root.path / "a.aaf").string());
        const auto errors = h.view.callsOf<page::ShowError>();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, shown);
        // A failed build leaves the title unset, where a failed render sets one.
        EXPECT_EQ(errors[0].title, std::nullopt);
        EXPECT_EQ(h.window.title(), "Velloc");
        bool logged = false;
        // Compares the beginning of the line only, up to the colon after the path; the reason that
        // follows is left open.
        for (const auto &entry : capture.entries())
            logged |=
                entry.message.rfind("parse failed for " + (h.root.path / "a.aaf").string() + ": ", 0) == 0;
        EXPECT_TRUE(logged);
    }
}

TEST(WebViewControllerTest, PageMessagesActOnlyForTheCurrentRequest) {
    struct Case {
        const char *name;
        std::string message;
        json body; // "$id" stands for the current id
        bool rendered;
        int deliveryFolder;
    };
    // An id counts when it is a number with the value of the current one, whether whole or a
    // double. A fraction, a string, a negative or a huge number is refused and must not be rounded
    // or cut into a match. The string "1" is no placeholder and goes out as it stands.
    const Case cases[] = {
        {"ready", "aafReady", {{"file", "a.aaf"}, {"requestId", "$id"}}, true, 0},
        {"ready as a whole double", "aafReady", {{"requestId", "$id.0"}}, true, 0},
        {"ready, stale", "aafReady", {{"requestId", "$id-1"}}, false, 0},
        {"ready, fraction", "aafReady", {{"requestId", "$id.5"}}, false, 0},
        {"ready, text id", "aafReady", {{"requestId", "1"}}, false, 0},
        {"ready, huge", "aafReady", {{"requestId", 1e300}}, false, 0},
        {"ready, negative", "aafReady", {{"requestId", -1}}, false, 0},
        {"ready, not an object", "aafReady", json::array({1}), false, 0},
        {"delivery folder", "aafAction", {{"requestId", "$id"}, {"action", "checkDeliveryFolder"}}, false, 1},
        {"open in app ignored", "aafAction", {{"requestId", "$id"}, {"action", "openInApp"}}, false, 0},
        {"action, stale", "aafAction", {{"requestId", 0}, {"action", "checkDeliveryFolder"}}, false, 0},
        {"find", "aafFind", json(nullptr), false, 0},
        {"unknown name", "aafOther", {{"requestId", "$id"}}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // With this answer the headless page never sees the render and sends no aafReady, so the
        // message under test is the only one that can mark the report as rendered.
        h.view.renderAnswer = platform::ScriptResult{json(true), std::nullopt};
        h.outcomes["a.aaf"] = Outcome::report;
        h.appear();
        h.controller->openReport(h.root.path / "a.aaf");
        h.controller->openReport(h.root.path / "a.aaf");
        // The file is opened twice and only the second build runs, so the current id belongs to
        // the second open and "$id-1" is that of the first: a real id, but stale.
        h.runBuild(1);
        int delivery = 0;
        h.controller->chooseDeliveryFolder = [&] { ++delivery; };
        const std::uint64_t id = h.controller->requests().current->id;
        json body = c.body;
        if (body.is_object() && body.contains("requestId") && body["requestId"].is_string()) {
            const std::string text = body["requestId"];
            if (text == "$id")
                body["requestId"] = id;
            else if (text == "$id.0")
                body["requestId"] = static_cast<double>(id);
            else if (text == "$id.5")
                body["requestId"] = static_cast<double>(id) + 0.5;
            else if (text == "$id-1")
                body["requestId"] = id - 1;
        }
        EXPECT_FALSE(h.controller->reportRendered());
        // Begins after the set-up, so that the lines of the opens and the build are not counted.
        platform::LogCapture capture;
        h.controller->handleScriptMessage(c.message, body);
        EXPECT_EQ(h.controller->reportRendered(), c.rendered);
        EXPECT_EQ(delivery, c.deliveryFolder);
        if (c.message == "aafReady") {
            EXPECT_EQ(capture.entries().size(), 1u) << "the timing line is always written";
        }
    }
}

TEST(PageStatementsTest, CloseTokenOnlyInItsOwnForm) {
    // The accepted tokens hold only lower-case hexadecimal digits and hyphens, up to 128
    // characters. Quotes, a backslash or a space are refused, since the token becomes part of a
    // script and such characters could end its string.
    const std::pair<std::string, bool> tokens[] = {
        // The empty token is the page's own way of clearing its marker.
        {"3f2a-00c1-deadbeef", true},
        {"", true},
        {"ABC", false},
        {"a'); alert(1); ('", false},
        {"a\\", false},
        {"a b", false},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
    };
    for (const auto &[token, accepted] : tokens) {
        SCOPED_TRACE(token);
        // Both calls must judge a token alike: one that could be set but not withdrawn would leave
        // its marker on the page.
        const auto set = setCloseTokenCall(token);
        const auto withdraw = withdrawCloseTokenCall(token);
        EXPECT_EQ(set.has_value(), accepted);
        EXPECT_EQ(withdraw.has_value(), accepted);
        if (accepted) {
            ASSERT_TRUE(std::holds_alternative<page::SetCloseToken>(*set));
            EXPECT_EQ(std::get<page::SetCloseToken>(*set).token, token);
            ASSERT_TRUE(std::holds_alternative<page::WithdrawCloseToken>(*withdraw));
            EXPECT_EQ(std::get<page::WithdrawCloseToken>(*withdraw).token, token);
            // The headless page takes these calls.
            platform::VirtualClock clock;
            platform::MainQueue queue(clock);
            app::HeadlessReportWebView page(queue);
            std::optional<platform::ScriptResult> result;
            // The answer comes through the queue, so `result` stays empty until that has run.
            app::sendToPage(page, *withdraw, [&](const platform::ScriptResult &r) { result = r; });
            queue.runPending();
            ASSERT_TRUE(result.has_value());
            EXPECT_FALSE(result->error.has_value());
        }
    }
    EXPECT_EQ(jsonStringArray({"a", "b/c"}), "[\"a\",\"b/c\"]");
    // A string that is not valid UTF-8 cannot be written as JSON; the answer is then an empty
    // list, which is still valid script, and not an exception.
    EXPECT_EQ(jsonStringArray({std::string("\xff")}), "[]");
}

TEST(MainMenuTest, EnabledTable) {
    struct Case {
        Command command;
        MenuState state;
        bool enabled;
    };
    // The three values are whether a report is rendered, its kind, and whether it has linked
    // media. `loading` has a kind and linked media but no rendered report, which shows that these
    // alone enable nothing that needs one.
    const MenuState idle{};
    const MenuState standard{true, ReportKind::standard, false};
    const MenuState standardLinked{true, ReportKind::standard, true};
    const MenuState recovery{true, ReportKind::recovery, true};
    const MenuState loading{false, ReportKind::standard, true};
    // Commands on the report need a rendered one. Copying the summary also needs its kind, and
    // checking linked media needs a standard report that has some: `recovery` has linked media and
    // is still refused. Opening a file needs no report.
    const Case cases[] = {
        {Command::exportAsPDF, idle, false},
        {Command::exportAsPDF, standard, true},
        {Command::shareReport, loading, false},
        {Command::print, loading, false},
        {Command::print, recovery, true},
        {Command::showFindBar, standard, true},
        {Command::findPrevious, idle, false},
        {Command::collapseAllSections, idle, false},
        {Command::copyTurnoverSummary, recovery, true},
        {Command::copyTurnoverSummary, {true, std::nullopt, false}, false},
        {Command::checkLinkedMedia, standard, false},
        {Command::checkLinkedMedia, standardLinked, true},
        {Command::checkLinkedMedia, recovery, false},
        {Command::openDocument, idle, true},
        {Command::none, idle, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isEnabled(c.command, c.state), c.enabled) << static_cast<int>(c.command);
}

// The bar as the desktop's programs lay theirs out, each item with its key as
// the desktop writes it; every command in exactly one place, no key twice.
TEST(MainMenuTest, LayoutAndKeys) {
    using Items = std::vector<std::pair<std::string, std::string>>;
    // A separator is written as "-" with no key, both here and in what is collected below, so its
    // place is compared as well.
    const std::vector<std::pair<std::string, Items>> expected{
        {"File",
         {{"Open…", "Ctrl+O"},
          {"Check Linked Media…", ""},
          {"-", ""},
          {"Export as PDF…", "Ctrl+E"},
          {"Print…", "Ctrl+P"},
          {"Share…", ""},
          {"-", ""},
          {"Close Window", "Ctrl+W"},
          {"Quit", "Ctrl+Q"}}},
        {"Edit",
         {{"Undo", "Ctrl+Z"},
          {"Redo", "Shift+Ctrl+Z"},
          {"-", ""},
          {"Cut", "Ctrl+X"},
          {"Copy", "Ctrl+C"},
          {"Paste", "Ctrl+V"},
          {"Select All", "Ctrl+A"},
          {"-", ""},
          {"Copy Report Summary", "Shift+Ctrl+C"},
          {"-", ""},
          {"Find…", "Ctrl+F"},
          {"Find Next", "Ctrl+G"},
          {"Find Previous", "Shift+Ctrl+G"},
          {"-", ""},
          {"Settings…", "Ctrl+,"}}},
        {"View", {{"Collapse All", ""}, {"Expand All", ""}, {"-", ""}, {"Minimize", "Ctrl+M"}}},
        {"Help", {{"Velloc Help", "F1"}, {"Check for Updates…", ""}, {"-", ""}, {"About Velloc", ""}}},
    };
    std::vector<std::pair<std::string, Items>> shown;
    // The last loop asks for each value after `none` up to `openHelpGuide`, and a command without
    // an item reads as 0 there and fails. It relies on these two being the ends of the
    // enumeration, with no gaps between them.
    std::map<Command, int> places;
    std::set<std::string> keys;
    // Fixes the order of the modifiers: Shift, then Ctrl, then Alt, each at most once.
    // "Ctrl+Shift+Z" would fail although it names the same keys as "Shift+Ctrl+Z".
    const std::regex keyForm("(Shift\\+)?(Ctrl\\+)?(Alt\\+)?([A-Z]|,|F[0-9]+)");
    for (const auto &menu : mainMenu()) {
        Items items;
        for (const auto &item : menu.items) {
            EXPECT_TRUE(item.submenu.empty()) << item.title;
            items.emplace_back(item.separator ? "-" : item.title, item.key);
            // A separator carries no command, so it must not count as a place for one.
            if (item.separator)
                continue;
            ++places[item.command];
            if (!item.key.empty()) {
                EXPECT_TRUE(std::regex_match(item.key, keyForm)) << item.key;
                EXPECT_TRUE(keys.insert(item.key).second) << item.key << " twice";
            }
        }
        shown.emplace_back(menu.title, items);
    }
    EXPECT_EQ(shown, expected);
    // Every command, the last one (Help) included.
    for (int c = static_cast<int>(Command::none) + 1; c <= static_cast<int>(Command::openHelpGuide); ++c)
        EXPECT_EQ(places[static_cast<Command>(c)], 1) << c;
}

TEST(WebViewControllerTest, NavigationStaysOnThePage) {
    Harness h;
    // The page's own address is known only once it is loading; before that the rule refuses
    // everything.
    h.appear();
    const std::string page = "file://" + (h.root.path / "WebUI" / "index.html").string();
    struct Case {
        std::string url;
        bool link;
        bool opensWindow;
        platform::NavigationPolicy policy;
        bool opensInBrowser;
    };
    const Case cases[] = {
        {page, false, false, platform::NavigationPolicy::allow, false},
        {page + "#tracks", true, false, platform::NavigationPolicy::allow, false},
        {page, true, false, platform::NavigationPolicy::cancel, false},
        {"https://example.org/help", true, false, platform::NavigationPolicy::cancel, true},
        {"HTTP://example.org/", true, false, platform::NavigationPolicy::cancel, true},
        {"file:///etc/passwd", true, false, platform::NavigationPolicy::cancel, false},
        {"file:///home/user/other.aaf", false, false, platform::NavigationPolicy::cancel, false},
        {"javascript:alert(1)", true, false, platform::NavigationPolicy::cancel, false},
        {page + "x", false, false, platform::NavigationPolicy::cancel, false},
        // The page gets no second window, not even of itself; a clicked web
        // link that asks for one still reaches the browser.
        {page, false, true, platform::NavigationPolicy::cancel, false},
        {page + "#tracks", true, true, platform::NavigationPolicy::cancel, false},
        {"https://example.org/help", true, true, platform::NavigationPolicy::cancel, true},
        {"https://example.org/help", false, true, platform::NavigationPolicy::cancel, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url + (c.opensWindow ? " in a new window" : ""));
        // Emptied for each row, so the count below is that of one decision.
        h.workspace.openedURLs.clear();
        EXPECT_EQ(h.view.decideNavigation({c.url, true, c.link, c.opensWindow}), c.policy);
        EXPECT_EQ(h.workspace.openedURLs.size(), c.opensInBrowser ? 1u : 0u);
    }
    // A drop is taken only when it holds an .aaf file, and opens the first
    // one, whatever the case of its extension; the page itself stays.
    std::ofstream(h.root.path / "Reel.AAF") << "aaf";
    // Neither file counts: one has another extension, the other is named "aaf" but has no
    // extension at all.
    EXPECT_EQ(h.view.droppedReportURL({h.root.path / "notes.txt", h.root.path / "aaf"}), std::nullopt);
    EXPECT_EQ(h.view.droppedReportURL({}), std::nullopt);
    // The first file is chosen by its extension alone. That missing.aaf does not exist plays no
    // part here and is left for the opening to report.
    EXPECT_EQ(h.view.droppedReportURL(
                  {h.root.path / "notes.txt", h.root.path / "missing.aaf", h.root.path / "b.aaf"}),
              h.root.path / "missing.aaf");
    h.view.drop({h.root.path / "notes.txt"});
    EXPECT_TRUE(h.view.loadingNames().empty());
    // Two files would do, and only the first of them opens.
    h.view.drop({h.root.path / "notes.txt", h.root.path / "Reel.AAF", h.root.path / "b.aaf"});
    EXPECT_EQ(h.view.loadingNames(), std::vector<std::string>{"Reel.AAF"});
    // Follows the link as a click would, and not just the decision, to show that the page keeps
    // its place.
    h.view.followLink("file:///etc/passwd");
    EXPECT_NE(h.view.shows(), "foreign");
}

// The report window and the help window share one rule and differ only in
// which frames may move to an anchor of their page.
TEST(PageNavigationTest, AnchorsInOtherFramesOnlyWhereTheWindowAllowsThem) {
    const std::string page = "file:///app/WebUI/page.html";
    struct Case {
        std::string url;
        bool mainFrame;
        AnchorFrames frames;
        platform::NavigationPolicy policy;
    };
    const Case cases[] = {
        {page + "#a", false, AnchorFrames::any, platform::NavigationPolicy::allow},
        {page + "#a", false, AnchorFrames::mainOnly, platform::NavigationPolicy::cancel},
        {page + "#a", true, AnchorFrames::mainOnly, platform::NavigationPolicy::allow},
        // The page itself loads in the main frame only, whatever the window.
        {page, false, AnchorFrames::any, platform::NavigationPolicy::cancel},
        {page, true, AnchorFrames::mainOnly, platform::NavigationPolicy::allow},
    };
    platform::HeadlessWorkspace workspace;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url + (c.mainFrame ? " main" : " sub") +
                     (c.frames == AnchorFrames::any ? " any" : " mainOnly"));
        // No row is a click, so nothing may reach the browser; the check after the loop relies on
        // this.
        EXPECT_EQ(stayOnPage({c.url, c.mainFrame, false}, page, workspace, c.frames), c.policy);
    }
    // With no page address given there is nothing to compare with, and the load is refused even
    // with the most generous setting.
    EXPECT_EQ(stayOnPage({page, true, false}, std::nullopt, workspace, AnchorFrames::any),
              platform::NavigationPolicy::cancel)
        << "nothing loads before the page is known";
    EXPECT_TRUE(workspace.openedURLs.empty());
}

TEST(ExportFilesTest, IsInsideHomeDirectory) {
    TempFolder t;
    const fs::path home = t.path / "home";
    fs::create_directories(home / "real" / "deep");
    fs::create_directories(t.path / "outside");
    // The links cover each direction: out of the home folder, within it, from outside back into
    // it, onto the home folder itself, and from a file's name to a place outside.
    fs::create_symlink(t.path / "outside", home / "out-link");
    fs::create_symlink(home / "real", home / "in-link");
    fs::create_symlink(home / "real" / "deep", t.path / "outside" / "back-in");
    fs::create_symlink(home, t.path / "to-home");
    fs::create_symlink(t.path / "outside" / "f.pdf", home / "real" / "file-link.pdf");
    struct Case {
        fs::path path;
        bool inside;
    };
    // The path is followed down to its deepest part that exists. That part must not be a link
    // itself, while links above it are resolved. So in-link/x.pdf is refused, as x.pdf is missing
    // and in-link is the deepest part, but in-link/deep/x.pdf ends at a real folder in home/real
    // and passes. Folders compare as whole names, so home-sibling is not inside home.
    const Case cases[] = {
        {home / "a.pdf", true},
        {home, true},
        {home / "real" / "deep" / "missing" / "x.pdf", true},
        {home / "out-link" / "x.pdf", false},
        {home / "in-link" / "x.pdf", false}, // the deepest existing part is a link
        {home / "in-link" / "deep" / "x.pdf", true},
        {home / "real" / "file-link.pdf", false},
        {home / "in-link", false},
        {t.path / "outside" / "back-in" / "x.pdf", false},
        {t.path / "outside" / "back-in" / "." / "more" / "x.pdf", false},
        {t.path / "to-home" / "real" / "x.pdf", true},
        {home / ".." / "outside" / "x.pdf", false},
        {home / "real" / ".." / ".." / "home" / "x.pdf", true},
        {t.path / "home-sibling" / "x.pdf", false},
        {"/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isInsideHomeDirectory(c.path, home), c.inside) << c.path;
}

TEST(WebViewControllerTest, AcceptanceExport) {
    // One export that the command line asks for, from launch to the program's end. `paperSize` is
    // compared only in rows that print.
    struct Case {
        const char *name;
        std::string target; // relative to the home folder unless absolute
        std::optional<std::string> paper;
        int printEnds; // 0: as the page prints, 1: reporting failure, 2: reporting success, file empty
        bool printNeverEnds;
        bool prints;
        std::pair<double, double> paperSize;
        // The program quits, and whether the PDF was written, once the
        // print has reported (after `quitsAfter` seconds when it never does).
        bool quits;
        bool written;
        double quitsAfter;
        std::optional<std::string> errorLine;
        // The print writes part of its file, then reports a failure.
        bool printFailsAfterWriting = false;
    };
    // Sizes are in points, 72 to the inch: letter is 8.5 by 11 inches, so 612 by 792. That is also
    // the harness's default paper, which an unknown name leaves in force with a line in the log.
    // Where `errorLine` is empty, the log is not looked at.
    const Case cases[] = {
        {"a4 in capitals", "out.pdf", "A4", 0, false, true, {595.28, 841.89}, true, true, 0, std::nullopt},
        {"letter", "out.pdf", "letter", 0, false, true, {612, 792}, true, true, 0, std::nullopt},
        {"unknown paper keeps the default",
         "out.pdf",
         "legal",
         0,
         false,
         true,
         {612, 792},
         true,
         true,
         0,
         "unknown -VellocPaperSize legal"},
        {"outside home",
         "/tmp/velloc-never.pdf",
         std::nullopt,
         0,
         false,
         false,
         {612, 792},
         true,
         false,
         0,
         "acceptance: refusing to export to $target: a PDF is written only inside the home folder $home, not "
         "through a link; no PDF written"},
        {"missing folder",
         "missing/out.pdf",
         std::nullopt,
         0,
         false,
         false,
         {612, 792},
         true,
         false,
         0,
         "acceptance: the folder $folder does not exist; no PDF written"},
        {"print reports failure",
         "out.pdf",
         std::nullopt,
         1,
         false,
         true,
         {612, 792},
         true,
         false,
         0,
         "acceptance: printing the PDF to $target failed"},
        // What the print reports decides, never the file's size.
        {"print reports success",
         "out.pdf",
         std::nullopt,
         2,
         false,
         true,
         {612, 792},
         true,
         true,
         0,
         std::nullopt},
        {"print never ends",
         "out.pdf",
         std::nullopt,
         0,
         true,
         true,
         {612, 792},
         true,
         false,
         60,
         "acceptance: PDF never appeared at $target"},
        {"print fails after writing part",
         "out.pdf",
         std::nullopt,
         0,
         false,
         true,
         {612, 792},
         true,
         false,
         0,
         "acceptance: printing the PDF to $target failed",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(true);
        // A name without a leading slash is put in the harness's home folder, the one place where
        // an export is allowed.
        const fs::path out = c.target[0] == '/' ? fs::path(c.target) : h.root.path / "home" / c.target;
        std::vector<std::string> launch{"velloc", "-VellocExportPDFTo", out.string()};
        if (c.paper) {
            launch.push_back("-VellocPaperSize");
            launch.push_back(*c.paper);
        }
        // Set after the controller was made. The test relies on the controller reading the
        // harness's own object when it needs it, not a copy taken earlier.
        h.arguments = LaunchArguments::take(launch);
        h.view.printFails = c.printEnds == 1;
        h.view.printWritesEmpty = c.printEnds == 2;
        h.view.printNeverEnds = c.printNeverEnds;
        h.view.printFailsAfterWriting = c.printFailsAfterWriting;
        // A list rather than a flag, so that an export reported as finished twice would show.
        std::vector<bool> finished;
        h.controller->printing().onAcceptanceExportFinished = [&finished](bool written) {
            finished.push_back(written);
        };
        h.outcomes["a.aaf"] = Outcome::report;
        platform::LogCapture capture;
        h.appear();
        h.controller->openReport(h.root.path / "a.aaf");
        h.runBuild(0); // renders; the page answers aafReady, which exports
        // A second aafReady for the same report does not export again.
        h.controller->handleScriptMessage("aafReady", {{"requestId", h.controller->requests().current->id}});
        h.queue.runPending();
        EXPECT_EQ(h.view.printed.size(), c.prints ? 1u : 0u);
        if (c.prints) {
            const auto &settings = h.view.printed[0];
            // Printed beside the target, and moved there once whole.
            ASSERT_TRUE(settings.destination);
            // The unfinished print must lie in the target's own folder, so that moving it into
            // place is a rename within one file system and no half-written PDF appears under the
            // final name.
            EXPECT_EQ(settings.destination->parent_path(), out.parent_path());
            EXPECT_EQ(settings.destination->filename().string().rfind(".velloc-export-", 0), 0u);
            EXPECT_DOUBLE_EQ(settings.paperWidth, c.paperSize.first);
            EXPECT_DOUBLE_EQ(settings.paperHeight, c.paperSize.second);
            EXPECT_FALSE(settings.showsPrintPanel);
        }
        if (c.quitsAfter > 0) {
            EXPECT_EQ(h.quits, 0) << "a print under way is waited for";
            // For the 60 second row this stops at 59.5 seconds, when nothing may have happened
            // yet; the further second passes the limit and the export is given up.
            h.queue.advance(h.clock, c.quitsAfter - 0.5);
            EXPECT_EQ(h.quits, 0);
            h.queue.advance(h.clock, 1);
        }
        EXPECT_EQ(h.quits, c.quits ? 1 : 0);
        EXPECT_EQ(finished, c.quits ? std::vector<bool>{c.written} : std::vector<bool>{});
        // Whatever the print did, a PDF is at the target only when the export
        // ended well, and nothing else is left in its folder.
        EXPECT_EQ(fs::exists(out), c.written);
        // In the row with the missing folder there is nothing to list, and the directory iterator
        // would throw.
        if (fs::exists(out.parent_path())) {
            for (const auto &entry : fs::directory_iterator(out.parent_path())) {
                EXPECT_NE(entry.path().filename().string().rfind(".velloc-export-", 0), 0u)
                    << entry.path() << " left beside the target";
            }
        }
        // Goes well past the 60 second limit, so a timer left running by a finished export would
        // show as a second request to quit.
        h.queue.advance(h.clock, 120);
        EXPECT_EQ(h.quits, c.quits ? 1 : 0) << "the export ends once";
        if (c.errorLine) {
            std::string line = *c.errorLine;
            // Puts this run's paths in place of the markers. The numbers are the markers' lengths:
            // 7 for "$target" and "$folder", 5 for "$home".
            if (auto at = line.find("$target"); at != std::string::npos)
                line.replace(at, 7, out.string());
            if (auto at = line.find("$home"); at != std::string::npos)
                line.replace(at, 5, (h.root.path / "home").string());
            if (auto at = line.find("$folder"); at != std::string::npos)
                line.replace(at, 7, out.parent_path().string());
            EXPECT_TRUE(capture.contains("webview", LogLevel::error, line)) << line;
        }
    }
}

TEST(WebViewControllerTest, PrintingAndExportFollowTheRenderedReport) {
    Harness h;
    h.outcomes["Reel 3.aaf"] = Outcome::report;
    h.appear();
    h.controller->openReport(h.root.path / "Reel 3.aaf");
    // The build has not run yet, so the page shows the loading state and there is no report to
    // print.
    EXPECT_FALSE(h.view.canPrint());
    h.view.onPrintRequested();
    EXPECT_TRUE(h.view.printed.empty()) << "nothing to print while loading";

    h.runBuild(0);
    EXPECT_TRUE(h.view.canPrint());
    h.view.onPrintRequested();
    // One print, not two: the request made while the report was loading was dropped, not kept for
    // later. A rendered report whose clips are still on their way does keep it, as the long report
    // test shows.
    ASSERT_EQ(h.view.printed.size(), 1u);
    EXPECT_TRUE(h.view.printed[0].showsPrintPanel);
    EXPECT_FALSE(h.view.printed[0].destination.has_value());
    EXPECT_FALSE(h.view.printed[0].verticallyCentred);

    EXPECT_EQ(h.controller->printing().exportFileName(), "Reel 3_Velloc_Report.pdf");
    // No path means that the panel was cancelled.
    h.controller->printing().finishExportPanel(std::nullopt);
    EXPECT_EQ(h.view.printed.size(), 1u) << "a cancelled panel writes nothing";
    // This path lies outside the harness's home folder. The home folder rule binds the export from
    // the command line, not a place chosen in the panel.
    const fs::path out = h.root.path / h.controller->printing().exportFileName();
    h.controller->printing().finishExportPanel(out);
    h.queue.runPending();
    ASSERT_EQ(h.view.printed.size(), 2u);
    ASSERT_TRUE(h.view.printed[1].destination);
    EXPECT_EQ(h.view.printed[1].destination->parent_path(), out.parent_path());
    // Reads the target, not the file beside it that the print wrote to. Finding the render call's
    // script there shows that the print was moved into place.
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("window.renderReport("), std::string::npos);
    EXPECT_EQ(h.quits, 0) << "only the acceptance export quits";
}

// A report of many clips shows without them at once, and its clips follow in
// parts, a few on their way at a time: every clip reaches the page, prints
// wait for the last part, and a report opened meanwhile gets none of the old
// one's beyond those already on their way.
TEST(WebViewControllerTest, LongReportsClipsFollowInParts) {
    Harness h;
    h.outcomes["long.aaf"] = h.outcomes["long 2.aaf"] = Outcome::longReport;
    h.outcomes["next.aaf"] = Outcome::report;
    // Must be set before the build runs, since the first parts go out while `runBuild` empties the
    // queue.
    h.view.holdClipParts = true;
    h.appear();
    h.controller->openReport(h.root.path / "long.aaf");
    h.runBuild(0);

    const auto renders = h.view.callsOf<page::RenderWindowReport>();
    ASSERT_FALSE(renders.empty());
    EXPECT_EQ(renders.back().fileName, "long.aaf");
    // The report tells the page how many clips will follow, and the page uses this to know when it
    // has them all.
    EXPECT_EQ(renders.back().clipsToCome, longReportClips);
    EXPECT_EQ(renders.back().reportJSON.find("clip_index"), std::string::npos) << "the clips come apart";
    EXPECT_EQ(h.view.shows(), "report");
    EXPECT_EQ(h.view.clipsToCome(), longReportClips);

    // The report already shows, so this request is kept; it is carried out after the last part.
    h.view.onPrintRequested();
    EXPECT_TRUE(h.view.printed.empty()) << "a print waits for the clips";
    // A few parts go at once; each the page takes lets one more go, in order.
    const std::size_t parts = (longReportClips + clipsPerTestPart - 1) / clipsPerTestPart;
    // 9,500 clips in parts of 500, rounded up, make 19 parts. Eight are on their way before the
    // first is taken, and each one taken adds one: nine before part 1, ten before part 2, and all
    // 19 from part 11 on, where the minimum stops the count.
    for (std::size_t part = 0; part < parts; ++part) {
        SCOPED_TRACE(part);
        const std::size_t onTheirWay = std::min(parts, partsAtOnce + part);
        ASSERT_EQ(h.view.heldParts.size(), onTheirWay);
        const auto sentParts = h.view.callsOf<page::AppendReportClips>();
        ASSERT_EQ(sentParts.size(), onTheirWay);
        // One part of the report's request, its clips a table of rows.
        const page::AppendReportClips &sent = sentParts[part];
        EXPECT_EQ(sent.requestID, h.controller->requests().current->id);
        EXPECT_EQ(sent.last, part == parts - 1);
        const auto clips = nlohmann::json::parse(sent.partJSON);
        const auto &fields = clips.at("fields");
        const auto &rows = clips.at("rows");
        // A row holds bare values, and their meaning comes from the column names in `fields`. So
        // the column is looked up by name, and the test does not depend on the order of the
        // columns.
        const auto clipIndex = std::find(fields.begin(), fields.end(), "clip_index") - fields.begin();
        ASSERT_LT(clipIndex, static_cast<std::ptrdiff_t>(fields.size()));
        EXPECT_EQ(rows.size(), std::min(clipsPerTestPart, longReportClips - part * clipsPerTestPart));
        // Shows that no clip is skipped or sent twice between parts: part 3 has to begin with clip
        // 1501.
        EXPECT_EQ(rows.front().at(clipIndex), part * clipsPerTestPart + 1);
        EXPECT_TRUE(h.view.printed.empty());
        // Lets the page take this part. Its answer comes through the queue, and only then does the
        // controller send another one.
        h.view.heldParts[part]();
        h.queue.runPending();
    }
    EXPECT_EQ(h.view.clipsTaken(), longReportClips);
    EXPECT_EQ(h.view.heldParts.size(), parts) << "no part after the last";
    EXPECT_EQ(h.view.printed.size(), 1u) << "the print waited for the last part";

    // A report replaced while its parts are on their way sends no more of them.
    h.view.heldParts.clear();
    h.controller->openReport(h.root.path / "long 2.aaf");
    // Builds are added at the end, so the last index is the one just opened.
    h.runBuild(h.background.pendingCount() - 1);
    ASSERT_EQ(h.view.heldParts.size(), partsAtOnce);
    h.controller->openReport(h.root.path / "next.aaf");
    // The page takes a part of the old report after a new file was opened. For a current report
    // this would release a ninth part; here the count has to stay at eight.
    h.view.heldParts.front()();
    h.queue.runPending();
    EXPECT_EQ(h.view.heldParts.size(), partsAtOnce);
    h.runBuild(h.background.pendingCount() - 1);
    EXPECT_EQ(h.renderedFiles().back(), "next.aaf");
    EXPECT_EQ(h.view.clipsToCome(), 0u);
}

// A part is written only as it goes: a clip that cannot be written ends the
// report as a build that cannot write its report does, with the writer's
// reason, once its part is due, and no part after it goes.
TEST(WebViewControllerTest, ALongReportsUnwritableClipShowsTheBuildsError) {
    // Opens `name`, built as `outcome`, with its clip parts held, and runs its build.
    const auto openHeld = [](Harness &h, const std::string &name, Outcome outcome) {
        h.outcomes[name] = outcome;
        h.view.holdClipParts = true;
        h.appear();
        h.controller->openReport(h.root.path / name);
        h.runBuild(0);
    };
    Harness h;
    openHeld(h, "bad.aaf", Outcome::longReportUnwritable);
    EXPECT_EQ(h.view.shows(), "report");
    // The eight parts on their way cover positions 0 to 3999. The bad clip at 4001 is in the
    // ninth, which has not been written yet, so the report still shows as sound.
    ASSERT_EQ(h.view.heldParts.size(), partsAtOnce);
    h.view.onPrintRequested();

    // Taking the first part makes the ninth due. Writing it fails, and the error replaces the
    // report that was already on show.
    h.view.heldParts[0]();
    h.queue.runPending();
    EXPECT_EQ(h.view.shows(), "error");
    const auto errors = h.view.errorMessages();
    ASSERT_FALSE(errors.empty());
    // The message gives the clip's place in the whole report, 4001, and not its place within the
    // part, which would be 1.
    EXPECT_NE(errors.back().find("clips[4001].name"), std::string::npos) << errors.back();
    // Answers that arrive for the other parts after the failure must not start new ones, nor
    // release the print that was asked for earlier.
    for (std::size_t part = 1; part < partsAtOnce; ++part)
        h.view.heldParts[part]();
    h.queue.runPending();
    EXPECT_EQ(h.view.callsOf<page::AppendReportClips>().size(), partsAtOnce);
    EXPECT_TRUE(h.view.printed.empty()) << "no print of a report that failed";
    EXPECT_FALSE(h.controller->menuState().reportRendered);

    // The first parts go right behind the report, before the page answers for it: one that
    // cannot be written shows its error once the page has answered, as a later one does.
    Harness first;
    openHeld(first, "bad first.aaf", Outcome::longReportUnwritableFirst);
    EXPECT_EQ(first.view.shows(), "error");
    const auto firstErrors = first.view.errorMessages();
    ASSERT_FALSE(firstErrors.empty());
    EXPECT_NE(firstErrors.back().find("clips[1].name"), std::string::npos) << firstErrors.back();
    // The failure is in the very first part, so nothing at all was sent behind the report.
    EXPECT_TRUE(first.view.heldParts.empty()) << "no part after the unwritable one";
    EXPECT_EQ(first.window.title(), "Velloc");
    EXPECT_FALSE(first.controller->menuState().reportRendered);
}

TEST(ExportFilesTest, ExportNameAndShareFolders) {
    // Only the last extension is cut off, so "mix.final.aaf" keeps its first dot, and with no file
    // open the name falls back to "Untitled".
    const std::pair<std::optional<fs::path>, std::string> names[] = {
        {fs::path("/x/Reel 3.aaf"), "Reel 3_Velloc_Report.pdf"},
        {fs::path("/x/mix.final.aaf"), "mix.final_Velloc_Report.pdf"},
        {fs::path("/x/noext"), "noext_Velloc_Report.pdf"},
        {std::nullopt, "Untitled_Velloc_Report.pdf"},
    };
    for (const auto &[file, name] : names)
        EXPECT_EQ(exportFileName(file), name);

    TempFolder t;
    auto file = makeShareDirectory(t.path, "Reel 3_Velloc_Report.pdf");
    ASSERT_TRUE(file.has_value());
    // The file gets a folder of its own inside Share, so two shares of a report with the same name
    // do not meet.
    EXPECT_EQ(file->parent_path().parent_path(), t.path / "Share");
    std::ofstream(*file) << "pdf";
    fs::create_directories(t.path / "keep");
    std::ofstream(t.path / "keep" / "precious") << "x";
    // A link inside the folder that is to be deleted. The deletion must remove the link and not go
    // through it to the files in "keep".
    fs::create_symlink(t.path / "keep", file->parent_path() / "link");

    const fs::path fakeUUID = t.path / "Share" / "00000000-0000-4000-8000-000000000000";
    fs::create_symlink(t.path / "keep", fakeUUID);
    // A folder is removed only if it lies directly in Share, has a UUID as its name and is a real
    // folder. The true export comes last, as the checks after the loop look at what its removal
    // did.
    const std::pair<fs::path, bool> removals[] = {
        {t.path / "keep" / "precious", false},
        {t.path / "Share" / "x.pdf", false},
        {fakeUUID / "precious", false}, // a link with a UUID name
        {t.path / "Share" / "not-a-uuid" / "x.pdf", false},
        {*file, true},
    };
    for (const auto &[path, removed] : removals)
        EXPECT_EQ(removeExportDirectory(t.path, path), removed) << path;
    EXPECT_FALSE(fs::exists(file->parent_path()));
    EXPECT_TRUE(fs::exists(t.path / "keep" / "precious"));
    // A name that leads out of its folder is refused, so that the file cannot end up elsewhere.
    EXPECT_FALSE(makeShareDirectory(t.path, "../escape.pdf").has_value());
}

TEST(LaunchArgumentsTest, PairsAreTakenOutAndHooksReadFromThemOnly) {
    // Mixes pairs with what must stay: options with two dashes, a file, and lone dashes, which are
    // arguments and not names.
    std::vector<std::string> argv{"velloc", "--headless", "-VellocForceDisplayFailure",
                                  "yes",    "a.aaf",      "-VellocQuickLookCloseReadyDelaySeconds",
                                  "2.5",    "-",          "--script-log",
                                  "-"};
    const LaunchArguments taken = LaunchArguments::take(argv);
    // Each pair is removed with its value and the rest keeps its order, so what reads the
    // arguments next never takes "yes" or "2.5" for a file.
    EXPECT_EQ(argv, (std::vector<std::string>{"velloc", "--headless", "a.aaf", "-", "--script-log", "-"}));
    EXPECT_EQ(taken.boolValue("VellocForceDisplayFailure"), true);
    EXPECT_EQ(readyDelaySeconds(taken), 2.5);

    // A delay must be above 0 and at most 60 seconds, and the whole text must be a number: a unit
    // after it or a space before it refuses it. "1e400" is too large for a double and is refused,
    // not cut to the limit.
    const std::pair<std::string, std::optional<double>> delays[] = {
        {"0", std::nullopt},     {"-1", std::nullopt},  {"60", 60.0},
        {"60.5", std::nullopt},  {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e400", std::nullopt}, {"3s", std::nullopt},  {"0.001", 0.001},
        {" 2", std::nullopt},
    };
    for (const auto &[text, delay] : delays) {
        std::vector<std::string> args{"velloc", "-VellocQuickLookCloseReadyDelaySeconds", text};
        EXPECT_EQ(readyDelaySeconds(LaunchArguments::take(args)), delay) << text;
    }

    // "-h" is the help option, never a name that takes the next argument.
    std::vector<std::string> help{"velloc", "-h", "a.aaf"};
    EXPECT_TRUE(LaunchArguments::take(help).pairs().empty());
    EXPECT_EQ(help, (std::vector<std::string>{"velloc", "-h", "a.aaf"}));
}

// An export path given relative names a file in the folder the program was
// started in; an absolute or empty one is kept as given.
TEST(LaunchArgumentsTest, ARelativeExportPathIsReadInTheStartingFolder) {
    // The path is joined to the folder and not tidied, so ".." stays in it.
    const std::pair<std::string, std::string> cases[] = {
        {"rel.pdf", "/home/ann/work/rel.pdf"},
        {"out/rel.pdf", "/home/ann/work/out/rel.pdf"},
        {"../rel.pdf", "/home/ann/work/../rel.pdf"},
        {"/home/ann/abs.pdf", "/home/ann/abs.pdf"},
        {"", ""},
    };
    for (const auto &[given, expected] : cases) {
        std::vector<std::string> args{"velloc", "-VellocExportPDFTo", given, "a.aaf"};
        LaunchArguments taken = LaunchArguments::take(args);
        taken.makePathAbsolute("VellocExportPDFTo", "/home/ann/work");
        EXPECT_EQ(taken.stringValue("VellocExportPDFTo"), expected) << given;
    }
    std::vector<std::string> none{"velloc", "a.aaf"};
    LaunchArguments without = LaunchArguments::take(none);
    without.makePathAbsolute("VellocExportPDFTo", "/home/ann/work");
    // Making a path absolute must not create the pair when it was not given, as this would start
    // an export nobody asked for.
    EXPECT_FALSE(without.stringValue("VellocExportPDFTo"));
}

TEST(AppDelegateTest, PendingOpensInOrderAndClosingTheWindowQuits) {
    Harness h;
    int quits = 0;
    // The delegate makes a second controller over the harness's parts; the harness's own never
    // appears and opens nothing. It gets its own quit counter as well, so `h.quits` is not
    // involved.
    AppDelegate delegate(ControllerEnvironment{
        h.queue, h.background, h.view, h.window, h.workspace, h.resources, h.arguments, h.settings,
        [&h](const fs::path &file, std::uint64_t id) { return h.build(file, id); }, [&] { ++quits; },
        h.root.path / "home", nullptr});
    h.outcomes = {{"a.aaf", Outcome::report}, {"b.aaf", Outcome::report}};
    for (const char *name : {"a.aaf", "b.aaf"})
        std::ofstream(h.root.path / name) << "aaf";
    // Files that arrive before the launch has finished are kept in the delegate, because there is
    // no controller yet to open them.
    delegate.handleIncomingURLs(std::vector<fs::path>{h.root.path / "a.aaf", h.root.path / "b.aaf"});
    EXPECT_EQ(delegate.pendingOpenURLs().size(), 2u);
    EXPECT_EQ(delegate.webViewController(), nullptr);
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.pendingOpenURLs().empty());
    EXPECT_EQ(h.window.title(), "Velloc");
    EXPECT_EQ(h.workspace.activations, 1);
    h.queue.runPending(); // the page loads; the last pending open starts
    // Two files were handed over but only one build waits. The page was not ready when they were
    // opened, so the second replaced the first in the controller's single slot.
    ASSERT_EQ(h.background.pendingCount(), 1u);
    h.runBuild(0);
    EXPECT_EQ(h.renderedFiles(), std::vector<std::string>{"b.aaf"});
    // Closing the window is what ends the program, and it does so once.
    h.window.close();
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace velloc::app
