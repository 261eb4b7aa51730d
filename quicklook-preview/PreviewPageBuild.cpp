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
        return SectionLayout{stored.sectionOrder, stored.hiddenSections};
    };
    steps.fill = [&resources, openInApp](std::string_view json, const std::string &fileName,
                                         const std::optional<SectionLayout> &layout) {
        return fillPreviewTemplate(cachedTemplate(resources, openInApp), json, fileName, layout);
    };
    return steps;
}

PreviewPage buildPreviewPage(const ReportRequest &request, const PreviewBuildSteps &steps) {
    ReportRunSettings settings = steps.run;
    settings.runID = freshRunID();
    std::optional<SectionLayout> layout;
    if (steps.layout)
        layout = steps.layout();
    // A run that writes a report for sending in parts (here any of more than
    // one clip) writes the page's text without the clips; the preview sends
    // no parts, since a hidden Clip Events section shows none of them.
    const std::string clipEvents(settings::identifier(settings::ReportSection::clipEvents));
    const bool clipsHidden =
        layout && std::find(layout->hidden.begin(), layout->hidden.end(), clipEvents) != layout->hidden.end();
    settings.clipsPerPagePart = clipsHidden ? 1 : 0;
    ReportRunResult result = runReport(request.url, request.id, settings, *steps.parser);
    std::string html = steps.fill(result.json, request.url.filename().string(), layout);
    return PreviewPage{std::move(html), std::move(result.model)};
}

} // namespace velloc::preview
