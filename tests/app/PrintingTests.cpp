// Print, Export as PDF and Share on the headless backing: each prints the
// whole report as the page holds it once the linked media check has reached
// it, on the desktop's default paper, and tells the user when no output was
// written.
#include "Velloc/app/WebViewController.h"
#include "WindowFixture.h"
#include "platform/Headless.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;

const std::string applyPrefix = "window.applyMediaCheck && window.applyMediaCheck(";

// The headless page, noting how many media check results it had taken in
// when each print started, and able to fail a print.
class PrintingView : public platform::HeadlessWebView {
  public:
    using HeadlessWebView::HeadlessWebView;
    void print(const platform::PrintSettings &settings, std::function<void(bool)> done) override {
        std::size_t applied = 0;
        for (const auto &statement : statements())
            applied += statement.rfind(applyPrefix, 0) == 0;
        appliedAtPrint.push_back(applied);
        if (printFails) {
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
    return "";
}

struct Window : fixtures::WindowParts<PrintingView> {
    explicit Window(platform::PaperSize paper = platform::PaperSize::a4())
        : WindowParts("<html><body></body></html>", "2.0", "settings.json") {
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
        controller->viewDidAppear();
        queue.runPending();
    }

    ReportRunResult build(const fs::path &file, std::uint64_t id) {
        ReportRunResult result = fixtures::reportResult(file, id);
        if (withMedia) {
            std::ofstream(root.path / "media" / "a.wav") << "RIFF";
            result.model.linkedMedia = {LinkedMediaEntry{
                "a.wav", "audio", std::nullopt, (root.path / "media" / "a.wav").string(), std::nullopt}};
        }
        return result;
    }

    // Opens the file and lets its build and render finish; the media check
    // (when there is one) is left waiting.
    void show(const std::string &name) {
        controller->openReport(root.path / name);
        runLatest();
    }
    void runCheck() { runLatest(); }
    void start(Route route, const fs::path &exportTo) {
        switch (route) {
        case Route::printDialog:
            controller->runPrintDialog();
            break;
        case Route::exportPanel:
            panels.saveAnswer = exportTo;
            controller->presentExportPanel();
            break;
        case Route::share:
            controller->shareReport();
            break;
        }
        queue.runPending();
    }

    bool withMedia = true;
    int quits = 0;
    platform::HeadlessAlerts alerts{queue};
    platform::HeadlessPasteboard pasteboard;
    platform::HeadlessPanels panels{queue};
    platform::HeadlessShare share{queue};
    std::unique_ptr<WebViewController> controller;
};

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
        ASSERT_TRUE(w.controller->mediaCheckInProgress());
        const fs::path out = w.root.path / "home" / "Reel 3_Velloc_Report.pdf";
        w.start(route, out);
        EXPECT_TRUE(w.view.prints_.empty()) << "nothing prints while the check is under way";
        EXPECT_EQ(w.controller->waitingPrints(), 1u);

        w.runCheck();
        ASSERT_EQ(w.view.prints_.size(), 1u);
        EXPECT_EQ(w.view.appliedAtPrint[0], 1u) << "the check's result is in the page when the print starts";
        EXPECT_EQ(w.controller->waitingPrints(), 0u);
        if (route == Route::printDialog)
            continue;
        const fs::path written = route == Route::share ? w.share.offered.at(0) : out;
        EXPECT_NE(fileText(written).find(applyPrefix), std::string::npos)
            << "the written page holds the media check";
        EXPECT_TRUE(w.alerts.shown.empty());
    }
}

TEST(PrintingTest, WithoutACheckThePrintStartsAtOnce) {
    Window w;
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
        w.withMedia = false;
        w.show("b.aaf");
        w.queue.runPending();
        EXPECT_EQ(w.controller->waitingPrints(), 0u);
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
        const fs::path folder = w.root.path / "home" / (c.missingFolder ? "gone" : "");
        const fs::path out = folder / "a.pdf";
        w.view.printFails = c.printFails;
        platform::LogCapture capture;
        w.start(c.route, out);
        EXPECT_EQ(w.view.prints_.size(), c.missingFolder ? 0u : 1u);
        ASSERT_EQ(w.alerts.shown.size(), 1u);
        EXPECT_EQ(w.alerts.shown[0].messageText, c.message);
        std::string informative = c.informative;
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

TEST(PrintingTest, PaperIsTheDesktopDefaultUntilTheLaunchArgumentChangesIt) {
    struct Case {
        const char *name;
        platform::PaperSize desktop;
        std::vector<std::string> launch;
        platform::PaperSize expected;
    };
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
            w.arguments = LaunchArguments::take(all);
        }
        w.show("a.aaf");
        for (Route route : {Route::printDialog, Route::exportPanel, Route::share})
            w.start(route, w.root.path / "home" / "a.pdf");
        ASSERT_GE(w.view.prints_.size(), 3u);
        for (const auto &print : w.view.prints_) {
            EXPECT_DOUBLE_EQ(print.paperWidth, c.expected.width);
            EXPECT_DOUBLE_EQ(print.paperHeight, c.expected.height);
        }
    }
}

} // namespace
} // namespace velloc::app
