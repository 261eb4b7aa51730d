// One preview's page build over written files: the report is the window's
// run (lower-case run id, the document closed before the projection, freed
// memory handed back), it carries the preview's request id, and the page is
// filled with its JSON only when there is a report.
#include "quicklook-preview/PreviewPageBuild.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velloc::preview::test {
namespace {

using velloc::test::ParserFixture;
using velloc::test::parserFixtureBytes;
using velloc::test::TempFolder;

TEST(PreviewPageBuild, RunsTheWindowsReportAndFillsThePageWithIt) {
    TempFolder dir;
    const corvane::Bytes whole = parserFixtureBytes({.clips = 2, .embeddedBytes = 1000});
    struct Case {
        const char *name;
        std::optional<corvane::Bytes> bytes; // none: the file is missing
        const char *kind;                    // empty: the file gets no report
        std::optional<std::int64_t> embeddedSize;
    };
    const Case cases[] = {
        {"standard", whole, "standard", 1000},
        {"recovery", corvane::Bytes(whole.begin(), whole.begin() + 700), "recovery", std::nullopt},
        {"no composition", parserFixtureBytes({.composition = false, .embeddedBytes = 1000}), "recovery",
         std::nullopt},
        {"missing", std::nullopt, "", std::nullopt},
    };
    // The text form the window's and velloc-report's run ids take.
    const auto lowerCaseUUID = [](const std::string &id) {
        if (id.size() != 36)
            return false;
        for (std::size_t i = 0; i < id.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? id[i] != '-' : !((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f')))
                return false;
        }
        return true;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) == "missing" ? "gone.aaf" : "reel.aaf";
        const std::filesystem::path file = c.bytes ? dir.write(name, *c.bytes) : dir.path(name);
        corvane::AAFNativeParser parser;
        // A fresh parser's first document; the run's own inspection is its first.
        const corvane::AAFDocumentToken token("corvane-doc-1-reel");

        PreviewBuildSteps steps;
        steps.parser = &parser;
        steps.run.appVersion = "1.0";
        steps.run.webResourceFolder = "/nonexistent/WebUI";
        int releases = 0;
        bool documentOpenAtFirstRelease = false;
        steps.run.releaseFreedMemory = [&] {
            if (releases++ == 0)
                documentOpenAtFirstRelease = parser._testingHasDocument(token);
        };
        std::vector<std::pair<std::string, std::string>> fills;
        steps.fill = [&](std::string json, const std::string &fileName,
                         const std::optional<page::SectionLayout> &) {
            fills.emplace_back(json, fileName);
            return FilledPage{"<page>", page::previewRender(json, fileName)};
        };

        const ReportRequest request{7, file, {}};
        if (*c.kind == '\0') {
            EXPECT_THROW(buildPreviewPage(request, steps), ReportProjectionError);
            EXPECT_TRUE(fills.empty());
        } else {
            const PreviewPage page = buildPreviewPage(request, steps);
            EXPECT_EQ(page.html, "<page>");
            EXPECT_EQ(reportJSONText(page.model.reportKind), c.kind);
            EXPECT_EQ(page.model.reportIdentity.requestID, 7u);
            EXPECT_TRUE(lowerCaseUUID(page.model.runID)) << page.model.runID;
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_EQ(fills[0].first, ReportProjection::encodeReportJSON(page.model));
            EXPECT_EQ(fills[0].second, "reel.aaf");
            std::optional<std::int64_t> embedded;
            for (const SourceMobEntry &entry : page.model.sourceMobs.value_or(std::vector<SourceMobEntry>{}))
                if (entry.isEmbedded)
                    embedded = entry.dataSizeBytes;
            EXPECT_EQ(embedded, c.embeddedSize);
        }
        // The inspection's memory goes back before the projection, the
        // document already closed, whatever the projection then does.
        EXPECT_GE(releases, 1);
        EXPECT_FALSE(documentOpenAtFirstRelease);
        EXPECT_FALSE(parser._testingHasDocument(token));
    }
}

// The page shows no row of a hidden Clip Events section, so its JSON leaves
// the clips out, and the report keeps them (the media check reads them); the
// layout read for the build is the one the page is filled with.
TEST(PreviewPageBuild, AHiddenClipEventsSectionLeavesTheClipsOutOfThePage) {
    TempFolder dir;
    struct Case {
        const char *name;
        std::optional<page::SectionLayout> layout;
        bool clipsInPage;
        int clips;
    };
    const Case cases[] = {
        {"no layout", std::nullopt, true, 3},
        {"all shown", page::SectionLayout{{"overview", "clip-events"}, {}}, true, 3},
        {"others hidden", page::SectionLayout{{}, {"tracks", "markers"}}, true, 3},
        {"clip events hidden", page::SectionLayout{{}, {"tracks", "clip-events"}}, false, 3},
        {"clip events hidden, one clip", page::SectionLayout{{}, {"clip-events"}}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file =
            dir.write("reel-" + std::to_string(c.clips) + ".aaf", parserFixtureBytes({.clips = c.clips}));
        corvane::AAFNativeParser parser;
        PreviewBuildSteps steps;
        steps.parser = &parser;
        int layoutReads = 0;
        if (c.layout)
            steps.layout = [&] {
                ++layoutReads;
                return *c.layout;
            };
        std::string filled;
        std::optional<page::SectionLayout> filledLayout;
        steps.fill = [&](std::string json, const std::string &fileName,
                         const std::optional<page::SectionLayout> &layout) {
            filled = json;
            filledLayout = layout;
            return FilledPage{"<page>", page::previewRender(std::move(json), fileName)};
        };
        const PreviewPage page = buildPreviewPage(ReportRequest{1, file, {}}, steps);
        ASSERT_TRUE(page.model.clips);
        EXPECT_EQ(page.model.clips->size(), static_cast<std::size_t>(c.clips));
        EXPECT_EQ(layoutReads, c.layout ? 1 : 0);
        EXPECT_EQ(filledLayout.has_value(), c.layout.has_value());
        if (c.layout && filledLayout) {
            EXPECT_EQ(filledLayout->order, c.layout->order);
            EXPECT_EQ(filledLayout->hidden, c.layout->hidden);
        }
        nlohmann::json expected = nlohmann::json::parse(ReportProjection::encodeReportJSON(page.model));
        if (!c.clipsInPage)
            expected.erase("clips");
        EXPECT_EQ(nlohmann::json::parse(filled), expected);
    }
}

} // namespace
} // namespace velloc::preview::test
