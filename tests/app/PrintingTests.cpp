// Print, Export as PDF and Share on the headless backing: each prints the
// whole report as the page holds it once the linked media check has reached
// it, on the desktop's default paper, and tells the user when no output was
// written.
#include "Velloc/app/WebViewController.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "Velloc/session/PageCall.h"
#include "WindowFixture.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;

// Matched at the start of a statement to count the check results the page has taken, and searched
// for in a written output to show that it holds one.
const std::string applyPrefix = "window.applyMediaCheck && window.applyMediaCheck(";

// The headless page, noting how many media check results it had taken in
// when each print started, and able to fail a print.
class PrintingView : public app::HeadlessReportWebView {
  public:
    // Keeps its own reference to the queue, because answerPart posts refusals on it and runs it.
    explicit PrintingView(platform::MainQueue &queue) : HeadlessReportWebView(queue), queue_(queue) {}
    // A long report's clip parts wait here until the test answers them.
    std::vector<std::pair<platform::PageCall, std::function<void(const platform::ScriptResult &)>>> heldParts;
    // Holds back the calls that append clips, with their callbacks, so the sender sees those parts
    // as still on their way; other calls go straight to the headless page.
    void call(const platform::PageCall &call,
              std::function<void(const platform::ScriptResult &)> done) override {
        // The pointer from value is followed without a test, so each call that reaches this view
        // has to carry a page::Call.
        if (std::holds_alternative<page::AppendReportClips>(*call.value<page::Call>())) {
            heldParts.emplace_back(call, std::move(done));
            return;
        }
        HeadlessWebView::call(call, std::move(done));
    }
    // Index of the next part to answer. Answered entries stay in heldParts, so its size is the
    // number of parts sent so far, not of those still waiting.
    std::size_t partsAnswered = 0;
    // The page takes the oldest part it has not answered yet, or refuses it:
    // it takes them in the order they came.
    void answerPart(bool takes) {
        // Moves the call and its callback out but leaves the emptied pair in place, which keeps
        // the index right. With no part left to answer, at throws and the test fails.
        auto [call, done] = std::move(heldParts.at(partsAnswered++));
        if (takes)
            HeadlessWebView::call(call, std::move(done));
        else
            // Moved into a capture of its own: Clang before 16 cannot capture a structured binding.
            queue_.post([answer = std::move(done)] {
                // A refusal is the value false with no error beside it: the script ran, but the
                // page did not take the part.
                answer(platform::ScriptResult{nlohmann::json(false), std::nullopt});
            });
        // Runs what the answer set off, so on return the sender has already reacted, by sending a
        // further part or by ending the waiting prints.
        queue_.runPending();
    }
    // Counts the check results before anything is printed, so appliedAtPrint and prints_ gain one
    // entry each per print and share their indexes.
    void print(const platform::PrintSettings &settings, std::function<void(bool)> done) override {
        std::size_t applied = 0;
        for (const auto &statement : statements())
            applied += statement.rfind(applyPrefix, 0) == 0;
        appliedAtPrint.push_back(applied);
        if (printFails) {
            // A failing print is recorded too, so prints_ counts attempts; it reports false at
            // once and never reaches the base print, so no file is written.
            prints_.push_back(settings);
            done(false);
            return;
        }
        prints_.push_back(settings);
        HeadlessWebView::print(settings, std::move(done));
    }
    std::vector<std::size_t> appliedAtPrint;
    std::vector<platform::PrintSettings> prints_;
    bool printFails = false;

  private:
    platform::MainQueue &queue_;
};

enum class Route { printDialog, exportPanel, share };

const char *routeName(Route route) {
    switch (route) {
    case Route::printDialog:
        return "print";
    case Route::exportPanel:
        return "export";
    case Route::share:
        return "share";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default.
    return "";
}

// A whole window on headless services: the constructor wires the controller to them, show opens a
// report, and start sends it down one of the three routes. The controller's callbacks hold this
// object's address, so a Window must stay where it was made.
struct Window : fixtures::WindowParts<PrintingView> {
    explicit Window(platform::PaperSize paper = platform::PaperSize::a4(),
                    std::vector<std::string> launch = {})
        : WindowParts("<html><body></body></html>", "2.0", "settings.json") {
        // "$home" in an argument stands for the window's home folder.
        for (auto &argument : launch)
            if (argument.rfind("$home", 0) == 0)
                argument.replace(0, 5, (root.path / "home").string());
        // The program's name goes first, as in a real argument list; the paper test builds its
        // list the same way.
        launch.insert(launch.begin(), "velloc");
        // Taken before the controller is made, since its environment is built from these
        // arguments.
        arguments = LaunchArguments::take(launch);
        fs::create_directories(root.path / "media");
        fs::create_directories(root.path / "home");
        fs::create_directories(root.path / "private");
        view.defaultPaper = paper;
        controller = std::make_unique<WebViewController>(ControllerEnvironment{
            queue, background, view, window, workspace, resources, arguments, settings,
            [this](const fs::path &file, std::uint64_t id) { return build(file, id); }, [this] { ++quits; },
            root.path / "home", nullptr,
            platform::DesktopServices{&alerts, &pasteboard, &panels, &share, nullptr, nullptr},
            root.path / "private"});
        WindowServices services;
        services.readFolderOnly = [] { return true; };
        services.mountRoot = root.path / "mounts";
        controller->setServices(services);
        // Connected before viewDidAppear and the first run of the queue, so the end of an
        // acceptance export cannot be missed.
        controller->printing().onAcceptanceExportFinished = [this](bool written) {
            exportsWritten.push_back(written);
        };
        controller->viewDidAppear();
        queue.runPending();
    }

    // The controller calls this to build a report. withMedia and clips are read at that moment, so
    // a test sets them before show; changing them later affects only the next report.
    ReportRunResult build(const fs::path &file, std::uint64_t id) {
        ReportRunResult result = fixtures::reportResult(file, id);
        if (withMedia) {
            // The linked file really exists, with a few bytes in it, and the entry below names it
            // by its full path.
            std::ofstream(root.path / "media" / "a.wav") << "RIFF";
            result.model.linkedMedia = {LinkedMediaEntry{"a.wav", "audio", std::nullopt,
                                                         (root.path / "media" / "a.wav").string(),
                                                         std::nullopt, false}};
        }
        if (clips) {
            // More than the page takes with the report: they follow in parts.
            result.model.clips.emplace(clips);
            // Clip indexes count from 1 while the vector counts from 0: the clip at place 0 gets
            // index 1.
            for (std::size_t i = 0; i < clips; ++i)
                (*result.model.clips)[i].clipIndex = static_cast<std::int64_t>(i + 1);
            // Comes after the clips are added and numbered, because it is given the finished
            // result to write from.
            writeReportPageText(result, 500);
        }
        return result;
    }

    // Opens the file and lets its build and render finish; the media check
    // (when there is one) is left waiting.
    void show(const std::string &name) {
        controller->openReport(root.path / name);
        runLatest();
    }
    // The same step as the end of show: after a report with media is shown, the latest work left
    // is its media check.
    void runCheck() { runLatest(); }
    // exportTo matters to the export panel alone; the print dialog and the share take no path from
    // the test.
    void start(Route route, const fs::path &exportTo) {
        switch (route) {
        case Route::printDialog:
            controller->printing().runPrintDialog();
            break;
        case Route::exportPanel:
            // Set before the panel is presented, since the headless panel answers with it in place
            // of a user.
            panels.saveAnswer = exportTo;
            controller->printing().presentExportPanel();
            break;
        case Route::share:
            controller->printing().share();
            break;
        }
        // The headless panels, alerts and share work through the queue, so it runs here to let the
        // route get as far as it can before the test looks.
        queue.runPending();
    }

    bool withMedia = true;
    std::size_t clips = 0;
    int quits = 0;
    // One entry for each acceptance export that ended, true when its file was written; an empty
    // list means that none has ended.
    std::vector<bool> exportsWritten;
    platform::HeadlessAlerts alerts{queue};
    platform::HeadlessPasteboard pasteboard;
    platform::HeadlessPanels panels{queue};
    platform::HeadlessShare share{queue};
    // Declared last, so it is destroyed first, while the alerts, panels, pasteboard and share it
    // was given pointers to still exist.
    std::unique_ptr<WebViewController> controller;
};

// A file that is missing or empty gives an empty string, so a search in it finds nothing and the
// expectation fails.
std::string fileText(const fs::path &file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PrintingTest, EveryRoutePrintsOnceTheMediaCheckIsInThePage) {
    for (Route route : {Route::printDialog, Route::exportPanel, Route::share}) {
        SCOPED_TRACE(routeName(route));
        Window w;
        w.show("Reel 3.aaf");
        // Without a check still under way the print would start at once, and the expectations
        // about waiting would prove nothing.
        ASSERT_TRUE(w.controller->mediaCheck().running());
        const fs::path out = w.root.path / "home" / "Reel 3_Velloc_Report.pdf";
        w.start(route, out);
        EXPECT_TRUE(w.view.prints_.empty()) << "nothing prints while the check is under way";
        EXPECT_EQ(w.controller->printing().waitingPrints(), 1u);

        w.runCheck();
        ASSERT_EQ(w.view.prints_.size(), 1u);
        EXPECT_EQ(w.view.appliedAtPrint[0], 1u) << "the check's result is in the page when the print starts";
        EXPECT_EQ(w.controller->printing().waitingPrints(), 0u);
        // The print dialog leaves no file to read here, so the rest concerns the export and the
        // share only.
        if (route == Route::printDialog)
            continue;
        // The share picks its own path, known only from what it offered; the export writes where
        // the panel's answer said.
        const fs::path written = route == Route::share ? w.share.offered.at(0) : out;
        EXPECT_NE(fileText(written).find(applyPrefix), std::string::npos)
            << "the written page holds the media check";
        EXPECT_TRUE(w.alerts.shown.empty());
    }
}

TEST(PrintingTest, WithoutACheckThePrintStartsAtOnce) {
    Window w;
    // Set before show, as the report is built there; with no linked media there is no check to
    // wait for.
    w.withMedia = false;
    w.show("a.aaf");
    w.start(Route::exportPanel, w.root.path / "home" / "a.pdf");
    EXPECT_EQ(w.view.prints_.size(), 1u);
    EXPECT_TRUE(fs::exists(w.root.path / "home" / "a.pdf"));
}

TEST(PrintingTest, APrintWaitingForAReplacedReportIsDropped) {
    for (Route route : {Route::printDialog, Route::exportPanel, Route::share}) {
        SCOPED_TRACE(routeName(route));
        Window w;
        w.show("a.aaf");
        w.start(route, w.root.path / "home" / "a.pdf");
        // The second report has no media, so nothing would hold a print back: if the first
        // report's print were carried over to it, it would run now and show up in prints_.
        w.withMedia = false;
        w.show("b.aaf");
        w.queue.runPending();
        EXPECT_EQ(w.controller->printing().waitingPrints(), 0u);
        EXPECT_TRUE(w.view.prints_.empty()) << "the first report's print never prints the second";
        EXPECT_FALSE(fs::exists(w.root.path / "home" / "a.pdf"));
    }
}

TEST(PrintingTest, AnOutputNotWrittenIsToldToTheUser) {
    struct Case {
        const char *name;
        Route route;
        bool missingFolder;
        bool printFails;
        const char *message;
        std::string informative; // $folder stands for the missing folder
    };
    const Case cases[] = {
        {"export to a missing folder", Route::exportPanel, true, false, "Velloc couldn’t export the PDF",
         "The folder “$folder” doesn’t exist."},
        {"export print failed", Route::exportPanel, false, true, "Velloc couldn’t export the PDF",
         "The PDF could not be written to “$file”."},
        {"share print failed", Route::share, false, true, "Velloc couldn’t share the report",
         "The PDF to share could not be written."},
        {"print failed", Route::printDialog, false, true, "Velloc couldn’t print the report",
         "Printing the report did not finish. Try again, or choose another place."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.withMedia = false;
        w.show("a.aaf");
        // Joining an empty name only adds a trailing separator, so the path becomes home/a.pdf in
        // an existing folder, or home/gone/a.pdf, whose folder was never made.
        const fs::path folder = w.root.path / "home" / (c.missingFolder ? "gone" : "");
        const fs::path out = folder / "a.pdf";
        w.view.printFails = c.printFails;
        // Started after the report is shown, so an error logged while opening it cannot pass for
        // the one about the output.
        platform::LogCapture capture;
        w.start(c.route, out);
        // A missing folder is noticed before the page is asked to print, so there is no attempt at
        // all; the other cases fail in the print itself and count one.
        EXPECT_EQ(w.view.prints_.size(), c.missingFolder ? 0u : 1u);
        ASSERT_EQ(w.alerts.shown.size(), 1u);
        EXPECT_EQ(w.alerts.shown[0].messageText, c.message);
        std::string informative = c.informative;
        // The lengths 7 and 5 are those of $folder and $file. Neither marker is part of the other,
        // so the order of the two replacements does not matter.
        if (auto at = informative.find("$folder"); at != std::string::npos)
            informative.replace(at, 7, out.parent_path().string());
        if (auto at = informative.find("$file"); at != std::string::npos)
            informative.replace(at, 5, out.string());
        EXPECT_EQ(w.alerts.shown[0].informativeText, informative);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(w.share.offered.empty());
        bool logged = false;
        for (const auto &entry : capture.entries())
            logged |= entry.category == "webview" && entry.level == platform::LogLevel::error;
        EXPECT_TRUE(logged);
    }
}

// Shared by two tests: the alert of a waiting print shows it as the reason, and the acceptance
// export logs it at the end of its error.
const char *const clipsRefused =
    "The page could not show the report’s remaining clips, so the report is not complete.";

// A print, an export or a share waiting for the page to hold the whole report
// ends with its error and the reason when the page refuses the report's clips,
// or when the clips or the check have not come after a minute; the report the
// page already shows stays.
TEST(PrintingTest, AWaitingPrintEndsWithTheReasonWhenTheReportCannotBeWhole) {
    enum class Cause { clipsRefused, clipsLate, checkLate };
    struct Case {
        const char *name;
        Route route;
        Cause cause;
        const char *message;
        const char *why;
    };
    const char *clipsLate = "The report’s clips had still not all reached the page after a minute.";
    const char *checkLate = "The linked media check had still not finished after a minute.";
    const Case cases[] = {
        {"print, clips refused", Route::printDialog, Cause::clipsRefused, "Velloc couldn’t print the report",
         clipsRefused},
        {"export, clips refused", Route::exportPanel, Cause::clipsRefused, "Velloc couldn’t export the PDF",
         clipsRefused},
        {"share, clips refused", Route::share, Cause::clipsRefused, "Velloc couldn’t share the report",
         clipsRefused},
        {"export, clips late", Route::exportPanel, Cause::clipsLate, "Velloc couldn’t export the PDF",
         clipsLate},
        {"print, check late", Route::printDialog, Cause::checkLate, "Velloc couldn’t print the report",
         checkLate},
        {"share, check late", Route::share, Cause::checkLate, "Velloc couldn’t share the report", checkLate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        // Each case has one cause to wait: either linked media and no clips beyond the report, or
        // clips and no media. The reason in the alert can then come from that cause only.
        w.withMedia = c.cause == Cause::checkLate;
        // Nineteen parts, eight of them on their way at once.
        w.clips = c.cause == Cause::checkLate ? 0 : 9500;
        w.show("Reel 3.aaf");
        // The report counts as rendered while its clips are still coming, so a print has to wait
        // for more than the rendering.
        ASSERT_TRUE(w.controller->reportRendered());
        const fs::path out = w.root.path / "home" / "Reel 3_Velloc_Report.pdf";
        w.start(c.route, out);
        ASSERT_EQ(w.controller->printing().waitingPrints(), 1u);
        std::vector<std::pair<std::string, std::string>> alerts;
        if (c.cause == Cause::clipsRefused) {
            w.view.answerPart(true);
            // Eight parts were on their way; taking one lets one more be sent, so nine have been
            // held in all. The next answer refuses the second of them.
            ASSERT_EQ(w.view.heldParts.size(), 9u);
            w.view.answerPart(false);
            // The refusal brings an alert of its own, ahead of the one for the waiting print, so
            // this case expects two and the late ones expect one.
            alerts.emplace_back("Velloc couldn’t show all of this report’s clips",
                                "The rest of the report is shown, but its remaining clips could not be. Open "
                                "the file again to try once more.");
        } else {
            // The two steps stand on either side of the one minute limit: at 59 seconds the print
            // still waits, and at 61 it has ended.
            w.queue.advance(w.clock, 59);
            EXPECT_TRUE(w.alerts.shown.empty()) << "the print still waits";
            w.queue.advance(w.clock, 2);
        }
        alerts.emplace_back(c.message, c.why);
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto &alert : w.alerts.shown)
            shown.emplace_back(alert.messageText, alert.informativeText);
        // Compares the whole list in order, so a missing, extra or repeated alert fails as well as
        // a wrong text.
        EXPECT_EQ(shown, alerts);
        EXPECT_EQ(w.controller->printing().waitingPrints(), 0u);
        EXPECT_TRUE(w.view.prints_.empty());
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(w.share.offered.empty());
        // The report stays as the page shows it.
        EXPECT_EQ(w.view.shows(), "report");
        EXPECT_TRUE(w.controller->reportRendered());
        EXPECT_EQ(w.window.title(), "Reel 3.aaf");
        // The page's own error view would replace the report, so no statement may begin with that
        // call.
        for (const auto &statement : w.view.statements())
            EXPECT_NE(statement.rfind("window.showError(", 0), 0u) << statement;
        // Refused: the first eight and the one sent after the accepted part. Late clips: the first
        // eight, as no answer made room for more. Late check: none, because that report has no
        // clips.
        const std::size_t partsSent = c.cause == Cause::clipsRefused ? 9u
                                      : c.cause == Cause::clipsLate  ? 8u
                                                                     : 0u;
        EXPECT_EQ(w.view.heldParts.size(), partsSent) << "no part after a refusal";
    }
}

// The export of a headless run ends, as a failure, when the page refuses
// the report's clips.
TEST(PrintingTest, TheAcceptanceExportFailsWhenTheClipsAreRefused) {
    platform::LogCapture capture;
    // The Window puts its own home folder in place of $home, as the path is not known until its
    // temporary folder exists.
    Window w(platform::PaperSize::a4(), {"-VellocExportPDFTo", "$home/out.pdf"});
    const fs::path out = w.root.path / "home" / "out.pdf";
    w.withMedia = false;
    w.clips = 4500;
    w.show("Reel 3.aaf");
    // No route was started here: the launch argument alone set the export going once the report
    // was shown.
    EXPECT_TRUE(w.controller->printing().acceptanceExportRunning()) << "the export waits for the clips";
    w.view.answerPart(false);
    // Exactly one end was reported, and it was a failure; the run still quits once, so a refused
    // export does not leave it hanging.
    EXPECT_EQ(w.exportsWritten, std::vector<bool>{false});
    EXPECT_EQ(w.quits, 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(capture.contains("webview", platform::LogLevel::error,
                                 "acceptance: no PDF written to " + out.string() + ": " + clipsRefused));
}

TEST(PrintingTest, PaperIsTheDesktopDefaultUntilTheLaunchArgumentChangesIt) {
    struct Case {
        const char *name;
        platform::PaperSize desktop;
        std::vector<std::string> launch;
        platform::PaperSize expected;
    };
    // The desktop and the argument differ in the two told cases, so the result shows which one
    // won; LETTER in capitals shows that the case of the name does not matter.
    const Case cases[] = {
        {"A4 desktop", platform::PaperSize::a4(), {}, platform::PaperSize::a4()},
        {"Letter desktop", platform::PaperSize::letter(), {}, platform::PaperSize::letter()},
        {"Letter desktop told A4",
         platform::PaperSize::letter(),
         {"-VellocPaperSize", "a4"},
         platform::PaperSize::a4()},
        {"A4 desktop told letter",
         platform::PaperSize::a4(),
         {"-VellocPaperSize", "LETTER"},
         platform::PaperSize::letter()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.desktop);
        w.withMedia = false;
        if (!c.launch.empty()) {
            // The acceptance export applies the paper it is given, for it and
            // every print after it.
            std::vector<std::string> all{"velloc", "-VellocExportPDFTo",
                                         (w.root.path / "home" / "first.pdf").string()};
            all.insert(all.end(), c.launch.begin(), c.launch.end());
            // Replaced after the controller was made but before the report is shown, so this works
            // only while the controller looks at the window's arguments then and not at a copy
            // from its construction.
            w.arguments = LaunchArguments::take(all);
        }
        w.show("a.aaf");
        for (Route route : {Route::printDialog, Route::exportPanel, Route::share})
            w.start(route, w.root.path / "home" / "a.pdf");
        // At least three, not exactly: in the cases with a launch argument the acceptance export
        // prints as well, and the loop below holds its paper to the same size.
        ASSERT_GE(w.view.prints_.size(), 3u);
        for (const auto &print : w.view.prints_) {
            EXPECT_DOUBLE_EQ(print.paperWidth, c.expected.width);
            EXPECT_DOUBLE_EQ(print.paperHeight, c.expected.height);
        }
    }
}

} // namespace
} // namespace velloc::app
