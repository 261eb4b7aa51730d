// Export through the file chooser, Share through a folder of its own, and the
// timing line of each report, on the headless backing.
#include "Velloc/app/ExportFiles.h"
#include "Velloc/app/WebViewController.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "WindowFixture.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::LogLevel;

// A print that fails, as a print system can.
class FailingPrintView : public app::HeadlessReportWebView {
  public:
    using HeadlessReportWebView::HeadlessReportWebView;
    bool printFails = false;
    // Runs while the print is under way, before it reports.
    std::function<void()> whilePrinting;
    // A failed print reports false without reaching the base class, so it leaves no entry in
    // prints(). The hook runs before either outcome, which lets a test change the controller's
    // state in the middle of a print.
    void print(const platform::PrintSettings &settings, std::function<void(bool)> done) override {
        if (whilePrinting)
            whilePrinting();
        if (printFails) {
            done(false);
            return;
        }
        HeadlessWebView::print(settings, std::move(done));
    }
};

// A whole controller over headless parts. Nothing runs by itself: a build waits in background and
// its result waits in queue until a test runs them, so each test decides the order of events.
struct Harness : fixtures::WindowParts<FailingPrintView> {
    explicit Harness(bool withServices = true, bool withPrivateFolder = true)
        : WindowParts("<!DOCTYPE html><html><body></body></html>", "1.2.3", "config/settings.json") {
        fs::create_directories(root.path / "home");
        fs::create_directories(root.path / "private");
        platform::DesktopServices services;
        // Stays default-constructed when withServices is false, which is how a test gets a
        // controller that has no panels to show.
        if (withServices)
            services = {&alerts, &pasteboard, &panels, &share, &findBar, &toast};
        controller = std::make_unique<WebViewController>(ControllerEnvironment{
            queue, background, view, window, workspace, resources, arguments, settings,
            [](const fs::path &, std::uint64_t id) {
                // The last three numbers are stage times in seconds. ReportTimingTest reads them
                // back in milliseconds: 0.25 becomes "inspect 250.0 ms", 0.5 "projection 500.0 ms"
                // and 0.125 "JSON 125.0 ms".
                ReportRunResult result{ReportModel{}, "", {}, 0, {0.25, 0.5, 0.125}};
                result.model.reportKind = ReportKind::standard;
                // Carries the id the controller passed in, not a fixed one, so each opened report
                // names its own request.
                result.json =
                    json{{"report_identity", {{"request_id", id}}}, {"report_kind", "standard"}}.dump();
                return result;
            },
            [] {}, root.path / "home", nullptr, services,
            withPrivateFolder ? std::optional<fs::path>(root.path / "private") : std::nullopt});
        // The view appears and the queue is drained before a test opens anything, so later
        // runPending calls handle only what the test itself caused.
        controller->viewDidAppear();
        queue.runPending();
    }

    // Takes a report all the way to the page. The build must run first, because its result reaches
    // the main queue only afterwards; index 0 is the oldest job waiting in background.
    void show(const std::string &name) {
        controller->openReport(root.path / name);
        background.runAt(0);
        queue.runPending();
    }

    std::vector<fs::path> shareFolders() const {
        std::vector<fs::path> folders;
        // With an error code, a share root that does not exist yet gives an empty list instead of
        // an exception, so the cases that leave nothing behind can be counted as 0.
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(shareRoot(root.path / "private"), error))
            folders.push_back(entry.path());
        return folders;
    }

    platform::HeadlessAlerts alerts{queue};
    platform::HeadlessPasteboard pasteboard;
    platform::HeadlessPanels panels{queue};
    platform::HeadlessShare share{queue};
    platform::HeadlessFindBar findBar;
    platform::HeadlessToast toast;
    // Declared last so that it is destroyed first: the services it was given point at the fakes
    // above.
    std::unique_ptr<WebViewController> controller;
};

TEST(ExportPanelTest, ProposesTheExportNameAndPrintsWhereTheUserChose) {
    struct Case {
        const char *name;
        bool chooses;
    };
    for (const Case &c : {Case{"export", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.show("Reel 3.aaf");
        const fs::path chosen = h.root.path / "home" / "Chosen.pdf";
        // Must be set before the panel is presented. Left unset, the panel answers as if the user
        // had cancelled.
        if (c.chooses)
            h.panels.saveAnswer = chosen;
        h.controller->printing().presentExportPanel();
        // The panel's answer arrives through the queue, so the print happens here and not inside
        // presentExportPanel.
        h.queue.runPending();
        ASSERT_EQ(h.panels.savePanels.size(), 1u);
        EXPECT_EQ(h.panels.savePanels[0].suggestedName, "Reel 3_Velloc_Report.pdf");
        EXPECT_EQ(h.panels.savePanels[0].prompt, "Export");
        EXPECT_EQ(h.panels.savePanels[0].allowedExtensions, std::vector<std::string>{"pdf"});
        EXPECT_TRUE(h.panels.savePanels[0].canCreateFolders);
        if (c.chooses) {
            ASSERT_EQ(h.view.prints().size(), 1u);
            // Printed beside the chosen file, and moved there once whole.
            ASSERT_TRUE(h.view.prints()[0].destination);
            EXPECT_EQ(h.view.prints()[0].destination->parent_path(), chosen.parent_path());
            EXPECT_FALSE(h.view.prints()[0].showsPrintPanel);
            for (double margin : {h.view.prints()[0].topMargin, h.view.prints()[0].bottomMargin,
                                  h.view.prints()[0].leftMargin, h.view.prints()[0].rightMargin})
                EXPECT_EQ(margin, 36) << "every page gets half an inch on each side";
            // The destination above only had to share the chosen file's folder. This is the check
            // that the PDF ended up under the chosen name.
            EXPECT_TRUE(fs::exists(chosen));
        } else {
            EXPECT_TRUE(h.view.prints().empty()) << "a cancelled panel writes nothing";
        }
    }
}

TEST(ExportPanelTest, WithoutPanelsItOnlyLogs) {
    // Made before the harness, so that it is already listening when the controller logs.
    platform::LogCapture capture;
    Harness h(false);
    h.show("a.aaf");
    h.controller->printing().presentExportPanel();
    h.queue.runPending();
    EXPECT_TRUE(h.view.prints().empty());
    EXPECT_TRUE(capture.contains("webview", LogLevel::error, "exportAsPDF: no window"));
}

TEST(ShareTest, OffersTheWrittenPDFAndRemovesItsFolderUnlessTaken) {
    struct Case {
        const char *name;
        bool userTakes;
        bool printFails;
        bool supersededWhilePrinting;
        bool offered;
        bool folderKept;
        const char *logged; // with its level below
        LogLevel level;
    };
    // Only the first case keeps its folder, because the application that took the PDF was given a
    // path into it. A declined share was offered too but leaves nothing, and the last two cases
    // never reach the offer.
    const Case cases[] = {
        {"taken by an application", true, false, false, true, true, nullptr, LogLevel::info},
        {"declined", false, false, false, true, false, nullptr, LogLevel::info},
        {"print failed", true, true, false, false, false, "shareReport: PDF generation failed",
         LogLevel::error},
        {"report replaced while printing", true, false, true, false, false,
         "shareReport: discarding an export for a superseded report", LogLevel::info},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::LogCapture capture;
        Harness h;
        h.show("Reel 3.aaf");
        h.share.answer = c.userTakes;
        h.view.printFails = c.printFails;
        // Opens another report from inside the print. The print itself then succeeds, but for a
        // request that is no longer current, so its PDF must be dropped. The build of b.aaf stays
        // in background and is never run.
        if (c.supersededWhilePrinting)
            h.view.whilePrinting = [&h] { h.controller->openReport(h.root.path / "b.aaf"); };
        h.controller->printing().share();
        h.queue.runPending();

        // Exactly one print was attempted in each case. A failed one is not recorded, so it counts
        // as 0 + 1, the others as 1 + 0.
        ASSERT_EQ(h.view.prints().size() + (c.printFails ? 1u : 0u), 1u);
        EXPECT_EQ(h.share.offered.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            const fs::path file = h.share.offered[0];
            EXPECT_EQ(file.filename(), "Reel 3_Velloc_Report.pdf");
            // The PDF lies two levels below the share root, in a folder made for this one share,
            // so removing that folder cannot touch another share's file.
            EXPECT_EQ(file.parent_path().parent_path(), shareRoot(h.root.path / "private"));
            EXPECT_TRUE(h.share.offeredWithContent[0]) << "the PDF is written before it is offered";
        }
        EXPECT_EQ(h.shareFolders().size(), c.folderKept ? 1u : 0u);
        if (c.logged) {
            EXPECT_TRUE(capture.contains("webview", c.level, c.logged));
        }
    }
}

TEST(ShareTest, WithoutAPrivateFolderNothingIsWritten) {
    platform::LogCapture capture;
    // Services are present and only the private folder is absent, so the error logged below can
    // come from nothing but the folder. Sharing stops before the print, not after it.
    Harness h(true, false);
    h.show("a.aaf");
    h.controller->printing().share();
    h.queue.runPending();
    EXPECT_TRUE(h.view.prints().empty());
    EXPECT_TRUE(h.share.offered.empty());
    EXPECT_TRUE(
        capture.contains("webview", LogLevel::error, "shareReport: could not make an export directory"));
}

TEST(ReportTimingTest, OneLineWithEveryStagePerRenderedReport) {
    platform::LogCapture capture;
    Harness h;
    h.show("Reel 3.aaf");
    std::vector<std::string> lines;
    // Other webview messages are captured as well, so only those that start with the prefix are
    // kept. Two matches would mean that a single report was timed twice.
    for (const auto &entry : capture.entries())
        if (entry.category == "webview" && entry.message.rfind("perf stages ", 0) == 0)
            lines.push_back(entry.message);
    ASSERT_EQ(lines.size(), 1u);
    const std::string &line = lines[0];
    EXPECT_EQ(line.rfind("perf stages Reel 3.aaf request=", 0), 0u) << line;
    // The first three stages have the fixed times of the harness's runner. The render time is not
    // supplied by the runner, so only its label is checked.
    for (const char *stage : {" inspect 250.0 ms", " projection 500.0 ms", " JSON 125.0 ms", " render "})
        EXPECT_NE(line.find(stage), std::string::npos) << stage << " in " << line;
}

} // namespace
} // namespace velloc::app
