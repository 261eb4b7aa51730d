#pragma once
// The page build of one preview, off the main thread: the report run the
// window makes (inspection, essence sizes, the document closed, identity,
// projection and JSON), then the page template filled with its JSON. With
// Clip Events hidden, the page's JSON leaves the clips out: the page shows
// none of them, and they are most of a long report's text.
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/ReportProjection.h" // what a build throws when the file gets no report
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/session/PageCalls.h"
#include "Velloc/session/ReportRequest.h"
#include "platform/Platform.h"
#include "quicklook-preview/ReportHTML.h"

#include "Corvane/parser/front/AAFNativeParser.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velloc::preview {

struct PreviewPage {
    std::string html;
    ReportModel model;
    // The render call the page's own script makes as it loads, as a value.
    page::Call render;
};

struct FilledPage {
    std::string html;
    page::Call render;
};

// What a build needs besides its request; the standard one uses the shared
// parser and the page template and resources of this process.
struct PreviewBuildSteps {
    // The run's settings; each build gets a fresh run id, and its request's id
    // in the report's identity.
    ReportRunSettings run;
    corvane::AAFNativeParser *parser = &corvane::AAFNativeParser::shared();
    // The sections as the page lays them out, read once for each build; none
    // leaves the page's own order with nothing hidden.
    std::function<page::SectionLayout()> layout{};
    // The page of a report: its render call, and the template filled with it.
    std::function<FilledPage(std::string json, const std::string &fileName,
                             const std::optional<page::SectionLayout> &layout)>
        fill;
};

// `openInApp` is what the page is told about handing the file over.
PreviewBuildSteps standardBuildSteps(const platform::Resources &resources, bool openInApp);

// Throws what the report run or the page fill throws.
PreviewPage buildPreviewPage(const ReportRequest &request, const PreviewBuildSteps &steps);

} // namespace velloc::preview
