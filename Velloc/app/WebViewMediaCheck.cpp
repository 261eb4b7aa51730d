/*
 * Starts the linked media checks of the current report and takes their results in. The automatic
 * run, the run in a picked folder and the rerun after a scope change all pass through
 * runMediaCheckInBackground, which settles the scope and hands the job to mediaCheck_. A result
 * carries the request ID it was started with; if that is no longer current it is dropped,
 * otherwise it updates the stored check and findings and goes on to the page.
 */
#include "Velloc/app/WebViewController.h"
#include "Velloc/app/WebViewLog.h"
#include "Velloc/media/MediaCheckRun.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "Velloc/settings/LinkedMediaScope.h"

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using platform::LogLevel;
using webview::logLine;

} // namespace

void WebViewController::cancelMediaCheck() {
    mediaCheck_.cancel();
}

// The model and path come from the current request, so the ID passed in must be the current one
// too. A report without media references starts no check.
void WebViewController::startMediaCheck(std::uint64_t requestID) {
    if (!currentModel_ || !requests_.current || mediaReferences(*currentModel_).empty())
        return;
    runMediaCheckInBackground(requestID, currentModel_, requests_.current->url, std::nullopt,
                              MediaCheckBudget::automaticRun());
}

void WebViewController::recheckMediaInFolder(std::uint64_t requestID,
                                             std::shared_ptr<const ReportModel> model, const fs::path &aafURL,
                                             const fs::path &folder, const MediaCheckBudget &budget) {
    runMediaCheckInBackground(requestID, std::move(model), aafURL, folder, budget);
}

void WebViewController::runMediaCheckInBackground(std::uint64_t requestID,
                                                  std::shared_ptr<const ReportModel> model,
                                                  const fs::path &aafURL,
                                                  const std::optional<fs::path> &folder,
                                                  const MediaCheckBudget &budget) {
    // The scope is read at each start, so a changed switch counts from the next check on. A value
    // set in services_ goes before the shared default.
    const MediaCheckScope scope{services_.readFolderOnly ? services_.readFolderOnly()
                                                         : readLinkedMediaFolderOnly(),
                                services_.mountRoot.value_or(defaultMountRoot())};
    mediaCheck_.setPayloadBuild(services_.buildPayload);
    std::weak_ptr<WebViewController *> weak = alive_;
    mediaCheck_.start(MediaCheckStart{requestID, std::move(model), aafURL, folder, budget, scope},
                      [weak](MediaCheckFinished finished) {
                          if (auto self = weak.lock())
                              (*self)->applyMediaCheckResult(std::move(finished));
                      });
}

void WebViewController::applyMediaCheckResult(MediaCheckFinished finished) {
    if (!isCurrent(finished.requestID))
        return;
    // Either part may be absent, and the stored one then stays as it was.
    if (finished.mediaCheck)
        currentMediaCheck_ = std::move(finished.mediaCheck);
    if (finished.findings)
        currentFindings_ = std::move(finished.findings);
    // Prints wait until the page has taken the result in.
    std::weak_ptr<WebViewController *> weak = alive_;
    // Copied out because the callback may run after this call, and with it the result, has ended.
    const std::uint64_t requestID = finished.requestID;
    mediaCheck_.applyToPage(finished, [weak, requestID] {
        if (auto self = weak.lock())
            (*self)->pageSettled(requestID);
    });
    if (onMediaCheckFinished)
        onMediaCheckFinished();
}

// An installed handler replaces the panel, so the two are not both asked for a folder.
void WebViewController::checkDeliveryFolder() {
    if (chooseDeliveryFolder)
        chooseDeliveryFolder();
    else
        chooseDeliveryFolderPanel();
}

void WebViewController::chooseDeliveryFolderPanel() {
    if (!reportRendered_ || !currentModel_ || !requests_.current || mediaReferences(*currentModel_).empty() ||
        !env_.services.panels)
        return;
    // The request is copied, and the model captured below, because another report may be opened
    // while the panel is up. The folder is then checked for the report it was asked for, or
    // dropped if that one is no longer current.
    const ReportRequest request = *requests_.current;
    platform::OpenPanelOptions options;
    options.chooseFolders = true;
    options.prompt = "Check";
    options.message =
        "Choose the delivery folder that holds this AAF’s media. Velloc searches it by file name, "
        "read-only; nothing is relinked or changed.";
    // Starts at the folder picked last, otherwise beside the report's file: /jobs/a/cut.aaf opens
    // /jobs/a.
    options.initialFolder = deliveryRoot_ ? *deliveryRoot_ : request.url.parent_path();
    options.attachedToWindow = true;
    std::weak_ptr<WebViewController *> weak = alive_;
    env_.services.panels->runOpenPanel(
        options, [weak, request, model = currentModel_](const std::optional<std::vector<fs::path>> &chosen) {
            // No choice or an empty one means no folder was picked; the earlier delivery folder
            // and results then stay.
            auto self = weak.lock();
            if (!self || !chosen || chosen->empty() || !(*self)->isCurrent(request.id))
                return;
            const fs::path folder = chosen->front();
            (*self)->deliveryRoot_ = folder;
            (*self)->recheckMediaInFolder(request.id, model, request.url, folder,
                                          MediaCheckBudget::deliveryFolderRun());
        });
}

// Before a report is rendered there is no check to repeat. The picked folder is forgotten, so the
// rerun is an automatic one and the next panel starts beside the report's file again.
void WebViewController::linkedMediaScopeDidChange() {
    if (!reportRendered_ || !requests_.current)
        return;
    deliveryRoot_.reset();
    startMediaCheck(requests_.current->id);
}

} // namespace velloc::app
