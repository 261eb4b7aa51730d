/*
 * Starts a media check for a rendered report and passes its result to the page through the
 * session. The inputs supply the runner, the search scope and the test that the request is still
 * current.
 */
#include "quicklook-preview/PreviewMediaCheck.h"

#include "Velloc/media/MediaCheckModel.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "quicklook-preview/PreviewTexts.h"

namespace velloc::preview {

PreviewMediaCheck::PreviewMediaCheck(platform::MainQueue &queue, platform::BackgroundWork &background,
                                     platform::WebView &webView, PreviewMediaCheckInputs inputs)
    : inputs_(std::move(inputs)), session_(queue, background, webView, logCategory) {
    session_.setRunner(inputs_.run);
    session_.setPayloadBuild(inputs_.buildPayload);
}

void PreviewMediaCheck::start(std::uint64_t requestID, std::shared_ptr<const ReportModel> model,
                              const std::filesystem::path &file) {
    // Returning here also leaves a check already under way untouched.
    if (!model || mediaReferences(*model).empty())
        return;
    // With no switch given, the scope falls back to true, the narrower search.
    const MediaCheckScope scope{inputs_.readFolderOnly ? inputs_.readFolderOnly() : true, inputs_.mountRoot};
    // The session is this object's own: a result never outlives it.
    session_.start(app::MediaCheckStart{requestID, std::move(model), file, std::nullopt,
                                        MediaCheckBudget::previewRun(), scope},
                   [this](app::MediaCheckFinished finished) {
                       // If isCurrent is empty, the result is dropped, not applied.
                       if (inputs_.isCurrent && inputs_.isCurrent(finished.requestID))
                           session_.applyToPage(finished);
                   });
}

} // namespace velloc::preview
