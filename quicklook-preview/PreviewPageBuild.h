#pragma once
// The page build of one preview, off the main thread: inspect the file, ask
// the stored size of each embedded essence, make the identity, project the
// report and write its JSON, close the document (also when the projection or
// the JSON throws), then fill the page template.
#include "Velloc/report/ReportModel.h"
#include "Velloc/report/ReportProjection.h"
#include "Velloc/report/ReportRequest.h"
#include "platform/Platform.h"

#include "Corvane/parser/front/AAFInspectionOutcome.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velloc::preview {

struct PreviewPage {
    std::string html;
    ReportModel model;
};

// The steps of a build; the standard ones use the shared parser, the report
// projection and the page template of this process.
struct PreviewBuildSteps {
    std::function<corvane::AAFInspectionOutcome(const std::filesystem::path &)> inspect;
    // May throw; a thrown error or no size leaves that essence out.
    std::function<std::optional<std::int64_t>(const corvane::AAFDocumentToken &, std::int64_t)>
        essenceByteSize;
    std::function<void(const corvane::AAFDocumentToken &)> closeDocument;
    std::function<ReportModel(const corvane::AAFInspectionOutcome &, const std::filesystem::path &,
                              const ReportProjection::EssenceSizes &, const ReportIdentity &,
                              const std::string &runID)>
        project;
    std::function<std::string(const ReportModel &)> encode;
    std::function<std::string(std::string_view json, const std::string &fileName)> fill;
    std::function<std::string()> makeRunID;
    std::optional<std::string> appVersion;
    std::filesystem::path webResourceFolder;
};

// `openInApp` is what the page is told about handing the file over.
PreviewBuildSteps standardBuildSteps(const platform::Resources &resources, bool openInApp);

// The engine revision a report states when the page resources name none:
// the parser's name and version for a readable outcome, else "corvane".
std::string fallbackEngineRevision(const corvane::AAFInspectionOutcome &outcome);

// Throws what the projection, the JSON writer or the page fill throws.
PreviewPage buildPreviewPage(const ReportRequest &request, const PreviewBuildSteps &steps);

// A fresh random UUID in its upper-case text form.
std::string upperCaseRunID();

} // namespace velloc::preview
