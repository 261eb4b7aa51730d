#pragma once
// The preview's linked media check: the automatic one, started once a report
// with linked media shows, searching where the user's scope switch says
// within the preview's budget, its result handed to the page only while the
// report it was made for is still the one shown.
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/session/MediaCheckSession.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace velloc::preview {

struct PreviewMediaCheckInputs {
    // Runs the check; the standard runner when empty.
    app::MediaCheckRunner run{};
    // Builds the check's payload for the page; the report's own when empty.
    app::MediaCheckPayloadBuild buildPayload{};
    // The linked-media scope switch; true searches the AAF's folder only
    // (also when empty).
    std::function<bool()> readFolderOnly{};
    std::filesystem::path mountRoot{};
    // Whether request `id` is still the one the preview shows.
    std::function<bool(std::uint64_t id)> isCurrent{};
};

class PreviewMediaCheck {
  public:
    PreviewMediaCheck(platform::MainQueue &queue, platform::BackgroundWork &background,
                      platform::WebView &webView, PreviewMediaCheckInputs inputs);

    // Starts the check of the report of request `requestID`, made of `file`,
    // unless it has no linked media; replaces a check under way.
    void start(std::uint64_t requestID, std::shared_ptr<const ReportModel> model,
               const std::filesystem::path &file);
    // The check under way, if any, never reaches the page.
    void cancel() { session_.cancel(); }
    bool running() const { return session_.running(); }

  private:
    PreviewMediaCheckInputs inputs_;
    // Last, so that it is gone, with every result on its way, before the inputs.
    app::MediaCheckSession session_;
};

} // namespace velloc::preview
