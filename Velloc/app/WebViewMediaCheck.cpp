#include "Velloc/app/WebViewController.h"
#include "Velloc/app/WebViewLog.h"
#include "Velloc/media/MediaCheckRun.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "Velloc/settings/LinkedMediaScope.h"

#include <chrono>
#include <cmath>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using platform::LogLevel;
using webview::logLine;

} // namespace

void WebViewController::cancelMediaCheck() {
    mediaCheck_.cancel();
}

void WebViewController::startMediaCheck(std::uint64_t requestID) {
    if (!currentModel_ || !requests_.current || mediaReferences(*currentModel_).empty())
        return;
    runMediaCheckInBackground(requestID, std::make_shared<const ReportModel>(*currentModel_),
                              requests_.current->url, std::nullopt, MediaCheckBudget::automaticRun());
}

void WebViewController::recheckMediaInFolder(std::uint64_t requestID, const ReportModel &model,
                                             const fs::path &aafURL, const fs::path &folder,
                                             const MediaCheckBudget &budget) {
    runMediaCheckInBackground(requestID, std::make_shared<const ReportModel>(model), aafURL, folder, budget);
}

void WebViewController::runMediaCheckInBackground(std::uint64_t requestID,
                                                  std::shared_ptr<const ReportModel> model,
                                                  const fs::path &aafURL,
                                                  const std::optional<fs::path> &folder,
                                                  const MediaCheckBudget &budget) {
    mediaCheck_.cancel();
    std::vector<MediaReference> references = mediaReferences(*model);
    const bool folderOnly =
        services_.readFolderOnly ? services_.readFolderOnly() : readLinkedMediaFolderOnly();
    mediaCheckInProgress_ = true;
    MediaAvailabilityChecker checker{std::move(references),
                                     aafURL,
                                     folder,
                                     budget,
                                     folderOnly,
                                     services_.mountRoot.value_or(defaultMountRoot()),
                                     nullptr};
    mediaCheck_.setPayloadBuild(services_.buildPayload);
    std::weak_ptr<WebViewController *> weak = alive_;
    mediaCheck_.start(requestID, std::move(model), std::move(checker), [weak](MediaCheckFinished finished) {
        if (auto self = weak.lock())
            (*self)->applyMediaCheckResult(std::move(finished));
    });
}

void WebViewController::applyMediaCheckResult(MediaCheckFinished finished) {
    if (!isCurrent(finished.requestID))
        return;
    const MediaCheckOutcome &outcome = finished.outcome;
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(outcome.finishedAt - outcome.startedAt).count();
    logLine(LogLevel::info, std::string("media check ") + (finished.folder ? "root" : "auto") +
                                " request=" + std::to_string(finished.requestID) +
                                " results=" + std::to_string(outcome.results.size()) +
                                " limit=" + (outcome.limitReached ? "true" : "false") +
                                " incomplete=" + (outcome.incomplete ? "true" : "false") +
                                " folder_walk=" + app::folderWalkText(outcome.folderWalk) +
                                " check_ms=" + std::to_string(milliseconds));
    if (finished.mediaCheck)
        currentMediaCheck_ = std::move(finished.mediaCheck);
    if (finished.findings)
        currentFindings_ = std::move(finished.findings);
    mediaCheckInProgress_ = false;
    // Prints wait until the page has taken the result in.
    mediaCheckApplying_ = true;
    std::weak_ptr<WebViewController *> weak = alive_;
    const std::uint64_t requestID = finished.requestID;
    mediaCheck_.applyToPage(finished, [weak, requestID] {
        auto self = weak.lock();
        if (!self || !(*self)->isCurrent(requestID))
            return;
        (*self)->mediaCheckApplying_ = false;
        (*self)->pageSettled(requestID);
    });
    if (onMediaCheckFinished)
        onMediaCheckFinished();
}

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
    const ReportRequest request = *requests_.current;
    platform::OpenPanelOptions options;
    options.chooseFolders = true;
    options.prompt = "Check";
    options.message =
        "Choose the delivery folder that holds this AAF’s media. Velloc searches it by file name, "
        "read-only; nothing is relinked or changed.";
    options.initialFolder = deliveryRoot_ ? *deliveryRoot_ : request.url.parent_path();
    options.attachedToWindow = true;
    std::weak_ptr<WebViewController *> weak = alive_;
    env_.services.panels->runOpenPanel(
        options, [weak, request, model = *currentModel_](const std::optional<std::vector<fs::path>> &chosen) {
            auto self = weak.lock();
            if (!self || !chosen || chosen->empty() || !(*self)->isCurrent(request.id))
                return;
            const fs::path folder = chosen->front();
            (*self)->deliveryRoot_ = folder;
            (*self)->recheckMediaInFolder(request.id, model, request.url, folder,
                                          MediaCheckBudget::deliveryFolderRun());
        });
}

void WebViewController::linkedMediaScopeDidChange() {
    if (!reportRendered_ || !requests_.current)
        return;
    deliveryRoot_.reset();
    startMediaCheck(requests_.current->id);
}

} // namespace velloc::app
