#include "Velloc/app/WindowPrinting.h"
#include "Velloc/app/ExportFiles.h"
#include "Velloc/app/WebViewLog.h"

#include "Corvane/storage/base/AsciiText.h"

#include <algorithm>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using platform::LogLevel;
using webview::logLine;

// Half an inch (12.7 mm) on every side of every printed page.
constexpr double printMarginPoints = 36;
// The longest the acceptance export waits for its print to end.
constexpr double acceptanceLimitSeconds = 60;
// The longest a print, an export or a share waits for the page to hold the
// whole report (its clips and its media check's result).
constexpr double settleLimitSeconds = 60;
const char *const clipsLateReason = "The report’s clips had still not all reached the page after a minute.";
const char *const checkLateReason = "The linked media check had still not finished after a minute.";

// The reason a PDF cannot be written to `destination` before trying: its
// folder is missing.
std::optional<std::string> folderProblem(const fs::path &destination) {
    if (auto folder = missingExportFolder(destination))
        return "The folder “" + folder->string() + "” doesn’t exist.";
    return std::nullopt;
}

} // namespace

WindowPrinting::WindowPrinting(PrintingEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<WindowPrinting *>(this)) {
    // Prints start on the desktop's default paper, the locale's.
    const platform::PaperSize paper = env_.webView.defaultPaperSize();
    if (paper.width > 0 && paper.height > 0) {
        sharedPrintSettings_.paperWidth = paper.width;
        sharedPrintSettings_.paperHeight = paper.height;
    }
}

WindowPrinting::~WindowPrinting() {
    if (exportTimer_)
        env_.queue.cancel(*exportTimer_);
    dropWaiting();
}

bool WindowPrinting::isCurrent(std::uint64_t requestID) const {
    return env_.requests.current && env_.requests.current->id == requestID;
}

platform::PrintSettings WindowPrinting::makePDFPrintInfo(const std::optional<fs::path> &destination) const {
    platform::PrintSettings settings = sharedPrintSettings_;
    // Every page gets these margins: the page's style sheet cannot give them,
    // as this engine ignores @page margins and a body's padding only reaches
    // the first and the last page.
    settings.topMargin = settings.bottomMargin = printMarginPoints;
    settings.leftMargin = settings.rightMargin = printMarginPoints;
    settings.verticallyCentred = false;
    settings.destination = destination;
    return settings;
}

void WindowPrinting::whenPageSettled(std::function<void()> action,
                                     std::function<void(const std::string &why)> giveUp) {
    if (!env_.requests.current)
        return;
    if (env_.backlog() == PageBacklog::none) {
        action();
        return;
    }
    // The check's result makes the page longer (its findings, the media
    // tables), as do clips still on their way; a print started now would
    // miss them. A page that never gets there must not keep it waiting.
    const std::uint64_t number = ++waitersMade_;
    std::weak_ptr<WindowPrinting *> weak = alive_;
    const auto limit = env_.queue.schedule(settleLimitSeconds, [weak, number] {
        if (auto self = weak.lock())
            (*self)->settleLimitReached(number);
    });
    waiters_.push_back({env_.requests.current->id, number, std::move(action), std::move(giveUp), limit});
}

void WindowPrinting::pageSettled(std::uint64_t requestID) {
    if (!isCurrent(requestID) || env_.backlog() != PageBacklog::none)
        return;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto &waiter : waiters) {
        env_.queue.cancel(waiter.limit);
        if (waiter.requestID == requestID && isCurrent(requestID))
            waiter.action();
    }
}

void WindowPrinting::giveUpWaiting(const std::string &why) {
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto &waiter : waiters) {
        env_.queue.cancel(waiter.limit);
        if (isCurrent(waiter.requestID) && waiter.giveUp)
            waiter.giveUp(why);
    }
}

void WindowPrinting::settleLimitReached(std::uint64_t number) {
    auto waiter = std::find_if(waiters_.begin(), waiters_.end(),
                               [number](const Waiter &w) { return w.number == number; });
    if (waiter == waiters_.end())
        return;
    Waiter late = std::move(*waiter);
    waiters_.erase(waiter);
    if (isCurrent(late.requestID) && late.giveUp)
        late.giveUp(env_.backlog() == PageBacklog::clips ? clipsLateReason : checkLateReason);
}

void WindowPrinting::dropWaiting() {
    for (const auto &waiter : waiters_)
        env_.queue.cancel(waiter.limit);
    waiters_.clear();
}

void WindowPrinting::reportPrintFailure(const std::string &what, const std::optional<std::string> &reason) {
    logLine(LogLevel::error, what + (reason ? ": " + *reason : std::string()));
    if (!env_.services.alerts)
        return;
    platform::Alert alert;
    alert.style = platform::Alert::Style::warning;
    alert.messageText = what;
    alert.informativeText =
        reason ? *reason
               : std::string("Printing the report did not finish. Try again, or choose another place.");
    env_.services.alerts->show(alert, nullptr);
}

void WindowPrinting::runPrintDialog() {
    logLine(LogLevel::info, "runPrintDialog invoked");
    if (!env_.reportRendered())
        return;
    std::weak_ptr<WindowPrinting *> weak = alive_;
    whenPageSettled(
        [weak] {
            auto self = weak.lock();
            if (!self || !(*self)->env_.reportRendered())
                return;
            platform::PrintSettings settings = (*self)->makePDFPrintInfo(std::nullopt);
            logLine(LogLevel::info, "runPrintDialog: showing the print dialog");
            (*self)->env_.webView.print(settings, [weak](bool printed) {
                if (printed)
                    return;
                if (auto again = weak.lock())
                    (*again)->reportPrintFailure("Velloc couldn’t print the report", std::nullopt);
            });
            logLine(LogLevel::info,
                    "runPrintDialog: the print went to the web view, which ends it on its own");
        },
        [weak](const std::string &why) {
            if (auto self = weak.lock())
                (*self)->reportPrintFailure("Velloc couldn’t print the report", why);
        });
}

void WindowPrinting::printToPDF(const fs::path &destination) {
    printToPDF(destination, nullptr);
}

void WindowPrinting::printToPDF(const fs::path &destination, std::function<void(bool)> completion) {
    platform::PrintSettings settings = makePDFPrintInfo(destination);
    settings.showsPrintPanel = false;
    settings.showsProgressPanel = false;
    env_.webView.print(settings, std::move(completion));
}

std::optional<fs::path> WindowPrinting::exportPDF(const fs::path &destination,
                                                  std::function<void(bool written)> completion) {
    // The PDF is printed to a file of its own beside the destination and
    // moved there only once it is whole: a print that fails leaves nothing at
    // the destination and nothing anywhere else.
    const auto temporary = exportTemporaryPath(destination);
    if (!temporary) {
        logLine(LogLevel::error, "no name for the PDF's file beside " + destination.string());
        env_.queue.post([completion = std::move(completion)] { completion(false); });
        return std::nullopt;
    }
    printToPDF(*temporary,
               [destination, temporary = *temporary, completion = std::move(completion)](bool printed) {
                   const bool written = printed && moveExportIntoPlace(temporary, destination);
                   if (!written)
                       discardExport(temporary);
                   completion(written);
               });
    return temporary;
}

void WindowPrinting::finishExportPanel(const std::optional<fs::path> &destination) {
    if (!destination)
        return;
    const fs::path path = *destination;
    std::weak_ptr<WindowPrinting *> weak = alive_;
    whenPageSettled(
        [weak, path] {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto problem = folderProblem(path)) {
                (*self)->reportPrintFailure("Velloc couldn’t export the PDF", problem);
                return;
            }
            (*self)->exportPDF(path, [weak, path](bool written) {
                auto again = weak.lock();
                if (!again || written)
                    return;
                (*again)->reportPrintFailure("Velloc couldn’t export the PDF",
                                             "The PDF could not be written to “" + path.string() + "”.");
            });
        },
        [weak](const std::string &why) {
            if (auto self = weak.lock())
                (*self)->reportPrintFailure("Velloc couldn’t export the PDF", why);
        });
}

std::string WindowPrinting::exportFileName() const {
    if (!env_.requests.current)
        return app::exportFileName(std::nullopt);
    return app::exportFileName(env_.requests.current->url);
}

void WindowPrinting::runAcceptanceExport(std::uint64_t requestID) {
    // The test hook is read from the launch arguments only.
    const auto target = env_.arguments.stringValue("VellocExportPDFTo");
    if (!target || target->empty())
        return;
    // A page that reports the same report twice exports it once.
    if (exportedRequest_ == requestID)
        return;
    exportedRequest_ = requestID;
    // The export writes only inside the user's own home folder, never through
    // a link at its target: not into a shared folder such as /tmp, where
    // another account can put a link at the path. A refusal ends the run at
    // once, as a failure, as a missing folder does.
    if (!env_.home || !isInsideHomeDirectory(*target, *env_.home)) {
        logLine(LogLevel::error, "acceptance: refusing to export to " + *target +
                                     ": a PDF is written only inside the home folder" +
                                     (env_.home ? " " + env_.home->string() : std::string()) +
                                     ", not through a link; no PDF written");
        exportRunning_ = true;
        finishAcceptanceExport(false);
        return;
    }
    if (auto paper = env_.arguments.stringValue("VellocPaperSize")) {
        const std::string size = corvane::lowercasedASCII(*paper);
        if (size == "a4") {
            sharedPrintSettings_.paperWidth = platform::PaperSize::a4().width;
            sharedPrintSettings_.paperHeight = platform::PaperSize::a4().height;
        } else if (size == "letter") {
            sharedPrintSettings_.paperWidth = platform::PaperSize::letter().width;
            sharedPrintSettings_.paperHeight = platform::PaperSize::letter().height;
        } else {
            logLine(LogLevel::error, "unknown -VellocPaperSize " + size);
        }
    }
    const fs::path path = *target;
    if (auto folder = missingExportFolder(path)) {
        logLine(LogLevel::error,
                "acceptance: the folder " + folder->string() + " does not exist; no PDF written");
        exportRunning_ = true;
        finishAcceptanceExport(false);
        return;
    }
    exportRunning_ = true;
    std::weak_ptr<WindowPrinting *> weak = alive_;
    whenPageSettled(
        [weak, requestID, path] {
            if (auto self = weak.lock())
                (*self)->startAcceptancePrint(requestID, path);
        },
        [weak, path](const std::string &why) {
            auto self = weak.lock();
            if (!self || !(*self)->exportRunning_)
                return;
            logLine(LogLevel::error, "acceptance: no PDF written to " + path.string() + ": " + why);
            (*self)->finishAcceptanceExport(false);
        });
}

void WindowPrinting::startAcceptancePrint(std::uint64_t requestID, const fs::path &path) {
    if (!isCurrent(requestID) || !exportRunning_)
        return;
    logLine(LogLevel::info, "acceptance: exporting PDF to " + path.string());
    std::weak_ptr<WindowPrinting *> weak = alive_;
    // The program ends when the print says it has ended, never on a guess
    // from the file's size; a print that never ends is given up after a limit.
    auto temporary = exportPDF(path, [weak, path](bool written) {
        auto self = weak.lock();
        if (!self || !(*self)->exportRunning_)
            return;
        (*self)->exportTemporary_.reset();
        if (written)
            logLine(LogLevel::info, "acceptance: PDF written to " + path.string());
        else
            logLine(LogLevel::error, "acceptance: printing the PDF to " + path.string() + " failed");
        (*self)->finishAcceptanceExport(written);
    });
    if (exportRunning_)
        exportTemporary_ = std::move(temporary);
    if (exportTimer_)
        env_.queue.cancel(*exportTimer_);
    exportTimer_ = env_.queue.schedule(acceptanceLimitSeconds, [weak, path] {
        auto self = weak.lock();
        if (!self || !(*self)->exportRunning_)
            return;
        (*self)->exportTimer_.reset();
        logLine(LogLevel::error, "acceptance: PDF never appeared at " + path.string());
        (*self)->finishAcceptanceExport(false);
    });
}

void WindowPrinting::finishAcceptanceExport(bool written) {
    if (!exportRunning_)
        return;
    exportRunning_ = false;
    if (exportTimer_)
        env_.queue.cancel(*exportTimer_);
    exportTimer_.reset();
    // A print given up on may have started its file: it goes with the run.
    // (One that has reported has moved or removed its file already.)
    if (exportTemporary_)
        discardExport(*exportTemporary_);
    exportTemporary_.reset();
    if (onAcceptanceExportFinished)
        onAcceptanceExportFinished(written);
    if (env_.quit)
        env_.quit();
}

void WindowPrinting::presentExportPanel() {
    platform::Panels *panels = env_.services.panels;
    if (!panels) {
        logLine(LogLevel::error, "exportAsPDF: no window");
        return;
    }
    platform::SavePanelOptions options;
    options.title = "Export as PDF";
    options.prompt = "Export";
    options.suggestedName = exportFileName();
    options.allowedExtensions = {"pdf"};
    options.canCreateFolders = true;
    std::weak_ptr<WindowPrinting *> weak = alive_;
    panels->runSavePanel(options, [weak](const std::optional<fs::path> &chosen) {
        if (auto self = weak.lock())
            (*self)->finishExportPanel(chosen);
    });
}

void WindowPrinting::share() {
    if (!env_.services.share || !env_.requests.current)
        return;
    std::weak_ptr<WindowPrinting *> weak = alive_;
    whenPageSettled(
        [weak] {
            if (auto self = weak.lock())
                (*self)->shareSettledReport();
        },
        [weak](const std::string &why) {
            if (auto self = weak.lock())
                (*self)->reportPrintFailure("Velloc couldn’t share the report", why);
        });
}

void WindowPrinting::shareSettledReport() {
    if (!env_.services.share || !env_.requests.current)
        return;
    const std::uint64_t requestID = env_.requests.current->id;
    const std::optional<fs::path> file =
        env_.privateFolder ? makeShareDirectory(*env_.privateFolder, exportFileName()) : std::nullopt;
    if (!file) {
        logLine(LogLevel::error, "shareReport: could not make an export directory");
        reportPrintFailure("Velloc couldn’t share the report",
                           std::string("There is no private folder to write the PDF in."));
        return;
    }
    platform::PrintSettings settings = makePDFPrintInfo(*file);
    settings.showsPrintPanel = false;
    settings.showsProgressPanel = false;
    std::weak_ptr<WindowPrinting *> weak = alive_;
    platform::MainQueue &queue = env_.queue;
    const fs::path privateFolder = *env_.privateFolder;
    env_.webView.print(settings, [weak, &queue, file = *file, requestID, privateFolder](bool printed) {
        queue.post([weak, printed, file, requestID, privateFolder] {
            if (auto self = weak.lock()) {
                (*self)->presentSharePicker(printed, file, requestID);
                return;
            }
            logLine(LogLevel::error, "shareReport: PDF generation failed");
            removeExportDirectory(privateFolder, file);
        });
    });
}

void WindowPrinting::presentSharePicker(bool printed, const fs::path &file, std::uint64_t requestID) {
    const fs::path privateFolder = env_.privateFolder.value_or(fs::path());
    // Whether the PDF was written is what the print said of it.
    if (!printed) {
        logLine(LogLevel::error, "shareReport: PDF generation failed");
        removeExportDirectory(privateFolder, file);
        reportPrintFailure("Velloc couldn’t share the report", "The PDF to share could not be written.");
        return;
    }
    if (!isCurrent(requestID)) {
        logLine(LogLevel::info, "shareReport: discarding an export for a superseded report");
        removeExportDirectory(privateFolder, file);
        return;
    }
    if (!env_.services.share) {
        removeExportDirectory(privateFolder, file);
        return;
    }
    auto settled = std::make_shared<bool>(false);
    env_.services.share->share(file, [settled, privateFolder, file](bool shared) {
        if (*settled)
            return;
        *settled = true;
        // An application that took the file reads it after it starts, on its
        // own time: its folder stays for the session (the private folder is
        // the user's runtime folder). A declined or failed offer leaves
        // nobody to read it.
        if (!shared)
            removeExportDirectory(privateFolder, file);
    });
}

} // namespace velloc::app
