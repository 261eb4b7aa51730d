#pragma once
// The report window's printing and export: the print dialog, "Export as
// PDF…", "Share…" and the acceptance export of the launch arguments. Each
// waits until the page holds the whole current report (its clips and its
// media check's result), and gives up with a reason when the page refuses
// the clips or does not get there within a limit.
#include "Velloc/app/LaunchArguments.h"
#include "Velloc/session/ReportRequest.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloc::app {

// What is still on its way to the page for the report shown.
enum class PageBacklog { none, clips, mediaCheck };

struct PrintingEnvironment {
    platform::MainQueue &queue;
    platform::WebView &webView;
    const LaunchArguments &arguments;
    // Which report is current.
    const ReportRequestTracker &requests;
    // The alerts, the file chooser and the share; absent ones do nothing.
    platform::DesktopServices services;
    // The home folder the acceptance export must stay in.
    std::optional<std::filesystem::path> home;
    // The private per-user folder the share folders go under; none: no share.
    std::optional<std::filesystem::path> privateFolder;
    // Ends the program once the acceptance export ends.
    std::function<void()> quit;
    // Whether the page shows the current report.
    std::function<bool()> reportRendered;
    std::function<PageBacklog()> backlog;
};

class WindowPrinting {
  public:
    explicit WindowPrinting(PrintingEnvironment environment);
    ~WindowPrinting();
    WindowPrinting(const WindowPrinting &) = delete;
    WindowPrinting &operator=(const WindowPrinting &) = delete;

    void runPrintDialog();
    void printToPDF(const std::filesystem::path &destination);
    platform::PrintSettings makePDFPrintInfo(const std::optional<std::filesystem::path> &destination) const;
    // "Export as PDF…": the file chooser, then the PDF where the user chose.
    void presentExportPanel();
    // Called with the path chosen for the export, or none when cancelled.
    void finishExportPanel(const std::optional<std::filesystem::path> &destination);
    std::string exportFileName() const;
    // "Share…": the PDF in a share folder of its own, offered to another
    // application; the folder goes once the offer is declined or fails.
    void share();
    // The page shows the report of `requestID`: the acceptance export of the
    // launch arguments, if asked for, prints it.
    void runAcceptanceExport(std::uint64_t requestID);

    // The page now holds the whole report of `requestID`: the prints waiting
    // for it run.
    void pageSettled(std::uint64_t requestID);
    // The page will not get there: the prints waiting end with `why`.
    void giveUpWaiting(const std::string &why);
    // The report is replaced or failed: the prints waiting for it are
    // dropped without a word.
    void dropWaiting();

    // An acceptance export is waiting for the page or for its print.
    bool acceptanceExportRunning() const { return exportRunning_; }
    // Prints waiting for the page to hold the whole report.
    std::size_t waitingPrints() const { return waiters_.size(); }

    // The acceptance export ended: whether its PDF was written. The program
    // quits right after, with a failing status when it was not.
    std::function<void(bool written)> onAcceptanceExportFinished;

  private:
    bool isCurrent(std::uint64_t requestID) const;
    // Runs `action` once the page holds the whole current report: at once,
    // or once what is on its way has reached the page. Dropped when the
    // report is replaced first; ended with `giveUp` and the reason when the
    // page refuses the report's clips or the report is still not whole after
    // a limit.
    void whenPageSettled(std::function<void()> action, std::function<void(const std::string &why)> giveUp);
    void settleLimitReached(std::uint64_t waiter);
    void printToPDF(const std::filesystem::path &destination, std::function<void(bool)> completion);
    // Prints the PDF beside `destination` and moves it there once whole;
    // `completion` gets whether it is there. Returns the file printed to.
    std::optional<std::filesystem::path> exportPDF(const std::filesystem::path &destination,
                                                   std::function<void(bool written)> completion);
    // Tells the user that a print or an export did not write its output.
    void reportPrintFailure(const std::string &what, const std::optional<std::string> &reason);
    void shareSettledReport();
    void presentSharePicker(bool printed, const std::filesystem::path &file, std::uint64_t requestID);
    void startAcceptancePrint(std::uint64_t requestID, const std::filesystem::path &path);
    void finishAcceptanceExport(bool written);

    PrintingEnvironment env_;
    platform::PrintSettings sharedPrintSettings_;
    std::optional<std::uint64_t> exportedRequest_;
    bool exportRunning_ = false;
    std::optional<platform::MainQueue::TimerID> exportTimer_;
    // The file the acceptance export is printed to, until its print reports.
    std::optional<std::filesystem::path> exportTemporary_;
    struct Waiter {
        std::uint64_t requestID = 0;
        std::uint64_t number = 0;
        std::function<void()> action;
        std::function<void(const std::string &)> giveUp;
        platform::MainQueue::TimerID limit = 0;
    };
    std::vector<Waiter> waiters_;
    std::uint64_t waitersMade_ = 0;
    // Work that outlives a call holds this weakly and does nothing once the
    // printing is gone.
    std::shared_ptr<WindowPrinting *> alive_;
};

} // namespace velloc::app
