/*
 * Starts linked media checks and passes their results on. The automatic check, the folder check
 * and the scope change all meet in runInBackground(), which gives the session one start record;
 * the session's answer comes back to apply(), which keeps the result, sends it to the page and
 * tells the owner. Answers arrive later, so apply() and the panel's callback first compare the
 * request id with the tracker's current one.
 */
#include "Velloc/app/WindowMediaCheck.h"
#include "Velloc/app/WebViewLog.h"
#include "Velloc/media/MediaCheckRun.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "Velloc/settings/LinkedMediaScope.h"

namespace velloc::app {
namespace {

namespace fs = std::filesystem;

} // namespace

WindowMediaCheck::WindowMediaCheck(platform::MainQueue &queue, platform::BackgroundWork &background,
                                   platform::WebView &webView, platform::Panels *panels,
                                   const ReportRequestTracker &requests)
    : panels_(panels), requests_(requests), session_(queue, background, webView, webview::logCategory),
      alive_(std::make_shared<WindowMediaCheck *>(this)) {}

bool WindowMediaCheck::isCurrent(std::uint64_t requestID) const {
    return requests_.current && requests_.current->id == requestID;
}

// Forgetting the folder makes the next panel open beside the new report's file.
void WindowMediaCheck::reset() {
    session_.cancel();
    result_.reset();
    findings_.reset();
    deliveryRoot_.reset();
}

// The file path comes from the current request, not from the id, so the caller must pass the
// current request's id.
void WindowMediaCheck::start(std::uint64_t requestID, std::shared_ptr<const ReportModel> model) {
    if (!model || !requests_.current || mediaReferences(*model).empty())
        return;
    const fs::path aafURL = requests_.current->url;
    runInBackground(requestID, std::move(model), aafURL, std::nullopt, MediaCheckBudget::automaticRun());
}

// Does not test for a current request or for linked media, as start() does; a result for a
// replaced report is dropped in apply().
void WindowMediaCheck::recheckInFolder(std::uint64_t requestID, std::shared_ptr<const ReportModel> model,
                                       const fs::path &aafURL, const fs::path &folder,
                                       const MediaCheckBudget &budget) {
    runInBackground(requestID, std::move(model), aafURL, folder, budget);
}

void WindowMediaCheck::runInBackground(std::uint64_t requestID, std::shared_ptr<const ReportModel> model,
                                       const fs::path &aafURL, const std::optional<fs::path> &folder,
                                       const MediaCheckBudget &budget) {
    // Scope and mount root are read at each run, so a changed setting or service takes effect with
    // the next check.
    const MediaCheckScope scope{services_.readFolderOnly ? services_.readFolderOnly()
                                                         : readLinkedMediaFolderOnly(),
                                services_.mountRoot.value_or(defaultMountRoot())};
    session_.setPayloadBuild(services_.buildPayload);
    std::weak_ptr<WindowMediaCheck *> weak = alive_;
    session_.start(MediaCheckStart{requestID, std::move(model), aafURL, folder, budget, scope},
                   [weak](MediaCheckFinished finished) {
                       if (auto self = weak.lock())
                           (*self)->apply(std::move(finished));
                   });
}

void WindowMediaCheck::apply(MediaCheckFinished finished) {
    // A result for a replaced report ends here: nothing is stored and neither callback is called.
    if (!isCurrent(finished.requestID))
        return;
    // Each part replaces the stored one only when present, so a check that brings no summary or
    // findings leaves the earlier ones in place.
    if (finished.mediaCheck)
        result_ = std::move(finished.mediaCheck);
    if (finished.findings)
        findings_ = std::move(finished.findings);
    // Prints wait until the page has taken the result in.
    std::weak_ptr<WindowMediaCheck *> weak = alive_;
    // The id is copied out so that the callback does not depend on the local result record.
    const std::uint64_t requestID = finished.requestID;
    session_.applyToPage(finished, [weak, requestID] {
        if (auto self = weak.lock(); self && (*self)->onTaken)
            (*self)->onTaken(requestID);
    });
    // Called even when the result brought neither part, and without waiting for onTaken.
    if (onFinished)
        onFinished();
}

void WindowMediaCheck::chooseDeliveryFolder(std::shared_ptr<const ReportModel> model) {
    if (!model || !requests_.current || mediaReferences(*model).empty() || !panels_)
        return;
    // A copy, because the current request may have changed by the time the panel is answered.
    const ReportRequest request = *requests_.current;
    platform::OpenPanelOptions options;
    options.chooseFolders = true;
    options.prompt = "Check";
    options.message =
        "Choose the delivery folder that holds this AAF’s media. Velloc searches it by file name, "
        "read-only; nothing is relinked or changed.";
    // Opens at the folder picked last for this report, otherwise at the file's own:
    // /Jobs/A/cut.aaf opens /Jobs/A.
    options.initialFolder = deliveryRoot_ ? *deliveryRoot_ : request.url.parent_path();
    options.attachedToWindow = true;
    std::weak_ptr<WindowMediaCheck *> weak = alive_;
    panels_->runOpenPanel(options, [weak, request, model = std::move(model)](
                                       const std::optional<std::vector<fs::path>> &chosen) {
        auto self = weak.lock();
        // No choice, an empty choice or a report replaced while the panel was open leaves the last
        // folder and result as they were.
        if (!self || !chosen || chosen->empty() || !(*self)->isCurrent(request.id))
            return;
        // Only the first chosen folder counts. It is remembered before the check runs, so the next
        // panel opens there whatever the check finds.
        const fs::path folder = chosen->front();
        (*self)->deliveryRoot_ = folder;
        (*self)->recheckInFolder(request.id, model, request.url, folder,
                                 MediaCheckBudget::deliveryFolderRun());
    });
}

void WindowMediaCheck::scopeChanged(std::shared_ptr<const ReportModel> model) {
    if (!requests_.current)
        return;
    // The new check runs without a folder, so the picked one is dropped. The last result stays
    // until the new one arrives.
    deliveryRoot_.reset();
    start(requests_.current->id, std::move(model));
}

} // namespace velloc::app
