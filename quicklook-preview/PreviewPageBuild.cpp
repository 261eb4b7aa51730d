#include "quicklook-preview/PreviewPageBuild.h"

#include "Velloc/settings/SettingsStore.h"
#include "platform/ProcessMemory.h"
#include "quicklook-preview/ReportHTML.h"

#include <algorithm>

namespace velloc::preview {

PreviewBuildSteps standardBuildSteps(const platform::Resources &resources, bool openInApp) {
    PreviewBuildSteps steps;
    steps.run.appVersion = resources.version();
    steps.run.webResourceFolder = resources.webUIFolder();
    steps.run.releaseFreedMemory = platform::releaseFreedMemory;
    // The sections as the window lays them out, read afresh for each preview; the
    // preview only reads the settings, it never writes them.
    steps.layout = [] {
        const settings::AppSettings stored =
            settings::SettingsStore::storedSettings(settings::SettingsStore::defaultFileURL());
        return page::SectionLayout{stored.sectionOrder, stored.hiddenSections};
    };
    steps.fill = [&resources, openInApp](std::string json, const std::string &fileName,
                                         const std::optional<page::SectionLayout> &layout) {
        page::Call render = page::previewRender(std::move(json), fileName, layout);
        std::string html = fillPreviewTemplate(cachedTemplate(resources, openInApp), render);
        return FilledPage{std::move(html), std::move(render)};
    };
    return steps;
}

PreviewPage buildPreviewPage(const ReportRequest &request, const PreviewBuildSteps &steps) {
    ReportRunSettings settings = steps.run;
    settings.runID = freshRunID();
    std::optional<page::SectionLayout> layout;
    if (steps.layout)
        layout = steps.layout();
    // A hidden Clip Events section shows none of the clips, so the page's
    // text leaves them out; the preview never sends clips in parts.
    const std::string clipEvents(settings::identifier(settings::ReportSection::clipEvents));
    const bool clipsHidden =
        layout && std::find(layout->hidden.begin(), layout->hidden.end(), clipEvents) != layout->hidden.end();
    settings.clipsInPage = !clipsHidden;
    ReportRunResult result = runReport(request.url, request.id, settings, *steps.parser);
    FilledPage filled = steps.fill(std::move(result.json), request.url.filename().string(), layout);
    return PreviewPage{std::move(filled.html), std::move(result.model), std::move(filled.render)};
}

} // namespace velloc::preview
