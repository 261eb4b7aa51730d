// The order of one preview's page build, with steps that record their calls:
// sizes only for embedded essences, the document closed after the projection
// (also when it throws), and the engine revision when the page names none.
#include "quicklook-preview/PreviewPageBuild.h"

#include <gtest/gtest.h>

namespace velloc::preview::test {
namespace {

namespace fs = std::filesystem;

corvane::AAFInspectionOutcome readableOutcome() {
    corvane::AAFNativeParseResult result;
    result.document.parser = "corvane-native";
    result.document.parserVersion = "7.1";
    result.documentToken = corvane::AAFDocumentToken("doc-1");
    auto essence = [](std::int64_t index, bool embedded) {
        corvane::AAFParsedEssence e;
        e.index = index;
        e.isEmbedded = embedded;
        return e;
    };
    // 0 embedded with a size, 1 linked, 2 embedded whose size lookup throws,
    // 3 embedded without a size, 4 embedded with a size.
    result.document.essences = {essence(0, true), essence(1, false), essence(2, true), essence(3, true),
                                essence(4, true)};
    return corvane::AAFInspectionOutcome::readableDocument(std::move(result));
}

struct Recorder {
    std::vector<std::string> calls;
    ReportProjection::EssenceSizes sizes;
    std::string revision;
    std::string runID;
    std::uint64_t identityRequest = 0;
    bool projectionThrows = false;
    bool encodingThrows = false;

    PreviewBuildSteps steps(corvane::AAFInspectionOutcome outcome) {
        PreviewBuildSteps s;
        s.inspect = [this, outcome](const fs::path &file) {
            calls.push_back("inspect " + file.string());
            return outcome;
        };
        s.essenceByteSize = [this](const corvane::AAFDocumentToken &token,
                                   std::int64_t index) -> std::optional<std::int64_t> {
            calls.push_back("size " + token.rawValue + " " + std::to_string(index));
            if (index == 2)
                throw std::runtime_error("unreadable essence");
            if (index == 3)
                return std::nullopt;
            return 1000 + index;
        };
        s.closeDocument = [this](const corvane::AAFDocumentToken &token) {
            calls.push_back("close " + token.rawValue);
        };
        s.project = [this](const corvane::AAFInspectionOutcome &, const fs::path &file,
                           const ReportProjection::EssenceSizes &essenceSizes, const ReportIdentity &identity,
                           const std::string &run) {
            calls.push_back("project " + file.string());
            sizes = essenceSizes;
            revision = identity.engineRevision;
            identityRequest = identity.requestID;
            runID = run;
            if (projectionThrows)
                throw std::runtime_error("no composition");
            ReportModel model{};
            model.reportIdentity = identity;
            return model;
        };
        s.encode = [this](const ReportModel &) {
            calls.push_back("encode");
            if (encodingThrows)
                throw std::runtime_error("unwritable");
            return std::string("{}");
        };
        s.fill = [this](std::string_view json, const std::string &fileName) {
            calls.push_back("fill " + std::string(json) + " " + fileName);
            return std::string("<page>");
        };
        s.makeRunID = &upperCaseRunID;
        s.appVersion = "1.0";
        s.webResourceFolder = "/nonexistent/WebUI";
        return s;
    }
};

TEST(PreviewPageBuild, StepsRunInOrderAndTheDocumentIsAlwaysClosed) {
    const ReportRequest request{7, "/shows/cut.aaf", {}};
    const std::vector<std::string> sizes = {"size doc-1 0", "size doc-1 2", "size doc-1 3", "size doc-1 4"};
    struct Case {
        const char *name;
        bool readable;
        bool projectionThrows;
        bool encodingThrows;
        std::vector<std::string> tail; // the calls after the inspection and sizes
    };
    const Case cases[] = {
        {"readable",
         true,
         false,
         false,
         {"project /shows/cut.aaf", "encode", "close doc-1", "fill {} cut.aaf"}},
        {"projection throws", true, true, false, {"project /shows/cut.aaf", "close doc-1"}},
        {"encoding throws", true, false, true, {"project /shows/cut.aaf", "encode", "close doc-1"}},
        {"unreadable", false, false, false, {"project /shows/cut.aaf", "encode", "fill {} cut.aaf"}},
        {"unreadable, projection throws", false, true, false, {"project /shows/cut.aaf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.projectionThrows = c.projectionThrows;
        recorder.encodingThrows = c.encodingThrows;
        const auto outcome =
            c.readable ? readableOutcome() : corvane::AAFInspectionOutcome::internalFailure("walk limit");
        const PreviewBuildSteps steps = recorder.steps(outcome);
        const bool throws = c.projectionThrows || c.encodingThrows;
        if (throws)
            EXPECT_THROW(buildPreviewPage(request, steps), std::runtime_error);
        else
            EXPECT_EQ(buildPreviewPage(request, steps).html, "<page>");

        std::vector<std::string> expected = {"inspect /shows/cut.aaf"};
        if (c.readable)
            expected.insert(expected.end(), sizes.begin(), sizes.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(recorder.calls, expected);
        const ReportProjection::EssenceSizes expectedSizes =
            c.readable ? ReportProjection::EssenceSizes{{0, 1000}, {4, 1004}}
                       : ReportProjection::EssenceSizes{};
        EXPECT_EQ(recorder.sizes, expectedSizes);
        EXPECT_EQ(recorder.revision, c.readable ? "corvane-native 7.1" : "corvane");
        EXPECT_EQ(recorder.identityRequest, 7u);
        ASSERT_EQ(recorder.runID.size(), 36u);
        EXPECT_EQ(recorder.runID, [&] {
            std::string upper = recorder.runID;
            for (char &ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return upper;
        }());
    }
}

} // namespace
} // namespace velloc::preview::test
