#pragma once
// A preview controller on the headless backing, made afresh for each case: a virtual clock, background
// work that runs only when a test says so, and a page build the test answers.
#include "Velloc/report/model/JSONStringLiteral.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/session/PageCall.h"
#include "platform/Logger.h"
#include "quicklook-preview/HeadlessPreviewPage.h"
#include "quicklook-preview/HeadlessPreviewSurface.h"
#include "quicklook-preview/PreviewController.h"
#include "quicklook-preview/ReportHTML.h"

#include <gtest/gtest.h>

#include <map>

namespace velloc::preview::test {

// A report of `kind` whose identity carries `requestID`; with media, it names
// one linked file that the check will look for.
inline ReportModel reportModel(std::uint64_t requestID, bool withMedia,
                               const std::string &kind = "standard") {
    ReportModel model{};
    readReportJSONText(kind, model.reportKind);
    model.reportIdentity.requestID = requestID;
    model.input.basename = "show.aaf";
    if (withMedia)
        model.linkedMedia =
            std::vector<LinkedMediaEntry>{{"take1.wav", "audio", "WAVE", "/nowhere/take1.wav", std::nullopt}};
    return model;
}

// The page a build makes: a render call of the model, inlined as the
// template has it.
inline PreviewPage previewPage(const ReportModel &model, const std::string &fileName) {
    page::Call render = page::previewRender(ReportProjection::encodeReportJSON(model), fileName);
    std::string html =
        "<html><body><section id=\"report\" class=\"state report\">Report</section><script>\n" +
        page::script(render) + "\n</script></body></html>";
    return PreviewPage{std::move(html), model, std::move(render)};
}

struct PreviewRig {
    platform::VirtualClock clock;
    platform::MainQueue queue{clock};
    platform::ManualBackgroundWork background;
    HeadlessPreviewWebView webView{queue};
    HeadlessPreviewSurface surface{queue};
    HeadlessPreviewWorkspace workspace;
    ReportRequestCounter counter;
    platform::LogCapture logs;

    // How each build answers, by request id: a model (with or without media)
    // or an error text.
    std::map<std::uint64_t, std::string> buildErrors;
    bool buildsWithMedia = false;
    std::string reportKind = "standard";
    // What the media check was given, and what it answers.
    std::vector<MediaAvailabilityChecker> checks;
    MediaCheckOutcome checkOutcome;
    bool folderOnly = true;
    // The check's payload builder; the report's own when empty.
    app::MediaCheckPayloadBuild buildMediaCheckPayload;
    HandoffStarter beginHandoff;

    std::unique_ptr<PreviewController> controller;

    PreviewHostContext *hostContext = nullptr;

    PreviewRig() {
        workspace.existingFiles = {"/opt/velloc/bin/velloc"};
        remake();
    }

    void remake() {
        PreviewEnvironment environment{
            .queue = queue,
            .background = background,
            .webView = webView,
            .surface = surface,
            .workspace = workspace,
            .hostContext = hostContext,
            .build =
                [this](const ReportRequest &request) {
                    if (auto it = buildErrors.find(request.id); it != buildErrors.end())
                        throw std::runtime_error(it->second);
                    ReportModel model = reportModel(request.id, buildsWithMedia, reportKind);
                    return previewPage(model, request.url.filename().string());
                },
            .runMediaCheck =
                [this](MediaAvailabilityChecker &checker) {
                    checks.push_back(checker);
                    return checkOutcome;
                },
            .buildMediaCheckPayload = buildMediaCheckPayload,
            .readFolderOnly = [this] { return folderOnly; },
            .mountRoot = "/media/tester",
            .containingApplication = "/opt/velloc/bin/velloc",
            .beginHandoff =
                [this](const ReportRequest &request, HandoffOperations operations) {
                    if (beginHandoff)
                        beginHandoff(request, std::move(operations));
                    else
                        operations.open(std::nullopt);
                },
            .requestCounter = counter,
        };
        controller = std::make_unique<PreviewController>(std::move(environment));
    }

    // Gives the controller a host that can open addresses and files.
    void useHostContext(PreviewHostContext &host) {
        hostContext = &host;
        remake();
    }

    void prepare(const std::string &path) { controller->preparePreview(path, nullptr); }
    // Runs the oldest waiting background work, then what it posted.
    void runBackground(std::size_t index = 0) {
        background.runAt(index);
        queue.runPending();
    }
    void settle() {
        queue.runPending();
        queue.advance(clock, 1);
    }
    std::vector<std::string> statementsStartingWith(const std::string &prefix) const {
        std::vector<std::string> found;
        for (const auto &s : webView.statements())
            if (s.rfind(prefix, 0) == 0)
                found.push_back(s);
        return found;
    }
};

} // namespace velloc::preview::test
