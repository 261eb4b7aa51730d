#include "quicklook-preview/PreviewPageBuild.h"

#include "Velloc/report/ReportIdentity.h"
#include "Velloc/report/ReportRun.h"
#include "Velloc/settings/SettingsStore.h"
#include "quicklook-preview/ReportHTML.h"

#include "Corvane/parser/front/AAFNativeParser.h"

#include <mutex>

namespace velloc::preview {
namespace {

// The shared parser keeps one inspected document, replacing it at each
// inspection: two previews in flight would otherwise ask the sizes of each
// other's document. Held from the inspection until the sizes are known.
std::mutex &inspectionLock() {
    static std::mutex *const lock = new std::mutex;
    return *lock;
}

} // namespace

std::string upperCaseRunID() {
    std::string id = freshRunID();
    for (char &c : id)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

PreviewBuildSteps standardBuildSteps(const platform::Resources &resources, bool openInApp) {
    PreviewBuildSteps steps;
    steps.inspect = [](const std::filesystem::path &file) {
        return corvane::AAFNativeParser::shared().inspect(file.string()).get();
    };
    steps.essenceByteSize = [](const corvane::AAFDocumentToken &token, std::int64_t index) {
        return corvane::AAFNativeParser::shared().essenceByteSize(token, index);
    };
    steps.closeDocument = [](const corvane::AAFDocumentToken &token) {
        corvane::AAFNativeParser::shared().closeDocument(token);
    };
    steps.project = &ReportProjection::projectReport;
    steps.encode = &ReportProjection::encodeReportJSON;
    steps.fill = [&resources, openInApp](std::string_view json, const std::string &fileName) {
        // The sections as the window lays them out, read afresh for each preview; the
        // preview only reads the settings, it never writes them.
        const settings::AppSettings stored =
            settings::SettingsStore::storedSettings(settings::SettingsStore::defaultFileURL());
        return fillPreviewTemplate(cachedTemplate(resources, openInApp), json, fileName,
                                   SectionLayout{stored.sectionOrder, stored.hiddenSections});
    };
    steps.makeRunID = &upperCaseRunID;
    steps.appVersion = resources.version();
    steps.webResourceFolder = resources.webUIFolder();
    return steps;
}

std::string fallbackEngineRevision(const corvane::AAFInspectionOutcome &outcome) {
    if (const corvane::AAFNativeParseResult *readable = outcome.readable())
        return readable->document.parser + " " + readable->document.parserVersion;
    return "corvane";
}

PreviewPage buildPreviewPage(const ReportRequest &request, const PreviewBuildSteps &steps) {
    std::unique_lock<std::mutex> inspecting(inspectionLock());
    const corvane::AAFInspectionOutcome outcome = steps.inspect(request.url);
    const corvane::AAFNativeParseResult *readable = outcome.readable();

    ReportProjection::EssenceSizes sizes;
    if (readable) {
        for (const corvane::AAFParsedEssence &essence : readable->document.essences) {
            if (!essence.isEmbedded)
                continue;
            try {
                if (auto size = steps.essenceByteSize(readable->documentToken, essence.index))
                    sizes[essence.index] = *size;
            } catch (const std::exception &) {
                // That essence simply has no size in the report.
            }
        }
    }
    inspecting.unlock();

    const ReportIdentity identity = makeReportIdentity(request.id, fallbackEngineRevision(outcome),
                                                       steps.appVersion, steps.webResourceFolder);
    ReportModel model{};
    std::string json;
    try {
        model = steps.project(outcome, request.url, sizes, identity, steps.makeRunID());
        json = steps.encode(model);
    } catch (...) {
        if (readable)
            steps.closeDocument(readable->documentToken);
        throw;
    }
    if (readable)
        steps.closeDocument(readable->documentToken);

    std::string html = steps.fill(json, request.url.filename().string());
    return PreviewPage{std::move(html), std::move(model)};
}

} // namespace velloc::preview
