#include "quicklook-preview/PreviewPageBuild.h"

#include "Velloc/settings/SettingsStore.h"
#include "platform/ProcessMemory.h"
#include "quicklook-preview/ReportHTML.h"

namespace velloc::preview {

PreviewBuildSteps standardBuildSteps(const platform::Resources &resources, bool openInApp) {
    PreviewBuildSteps steps;
    steps.run.appVersion = resources.version();
    steps.run.webResourceFolder = resources.webUIFolder();
    steps.run.releaseFreedMemory = platform::releaseFreedMemory;
    steps.fill = [&resources, openInApp](std::string json, const std::string &fileName) {
        // The sections as the window lays them out, read afresh for each preview; the
        // preview only reads the settings, it never writes them.
        const settings::AppSettings stored =
            settings::SettingsStore::storedSettings(settings::SettingsStore::defaultFileURL());
        page::Call render = page::previewRender(
            std::move(json), fileName, page::SectionLayout{stored.sectionOrder, stored.hiddenSections});
        std::string html = fillPreviewTemplate(cachedTemplate(resources, openInApp), render);
        return FilledPage{std::move(html), std::move(render)};
    };
    return steps;
}

PreviewPage buildPreviewPage(const ReportRequest &request, const PreviewBuildSteps &steps) {
    ReportRunSettings settings = steps.run;
    settings.runID = freshRunID();
    ReportRunResult result = runReport(request.url, request.id, settings, *steps.parser);
    FilledPage filled = steps.fill(std::move(result.json), request.url.filename().string());
    return PreviewPage{std::move(filled.html), std::move(result.model), std::move(filled.render)};
}

} // namespace velloc::preview
