#include "Velloc/session/PageCalls.h"

#include "Velloc/report/model/JSONStringLiteral.h"

#include <gtest/gtest.h>

#include <set>

namespace velloc::page {
namespace {

using nlohmann::json;

// Every call, each with a text that has quotes, backslashes, markup that
// would close a script element, a line separator and non-ASCII letters: the
// statement carries the text in the one quoting rule's literal and has
// nothing in it that could end a literal, a line or a script element.
TEST(PageCallsTest, EveryCallIsWrittenWithTheOneQuotingRule) {
    const std::string awkward = "it's \"Reel\\1\" </script>\xE2\x80\xA8 \xC3\x86r\xC3\xB8";
    const std::string part = json::array({awkward, 2}).dump();
    const std::string report = json{{"title", awkward}}.dump();
    const Brand brand{awkward, "data:image/png;base64,AA==", 2.0, 1.5, 0.25, -0.25};
    const SectionLayout layout{{"tracks", awkward}, {"markers"}};
    struct Case {
        Call call;
        // What the statement holds the text as; empty when it has none.
        std::string literal;
    };
    const Case cases[] = {
        {showLoading(awkward), jsonStringLiteral(awkward)},
        {showError(awkward, awkward), jsonStringLiteral(awkward) + ", " + jsonStringLiteral(awkward)},
        {setMediaCheckState(18446744073709551615u), "(18446744073709551615, \"checking\")"},
        {applyMediaCheck(report), jsonStringLiteral(report)},
        {applyLayout(layout.order, layout.hidden), jsonStringArray(layout.order)},
        {applyBrand(brand),
         jsonStringLiteral(awkward) + ", " + jsonStringLiteral(*brand.logo) + ", 2.0, 1.5, 0.25, -0.25"},
        {CollapseAllSections{}, ""},
        {ExpandAllSections{}, ""},
        {ClearSelection{}, ""},
        {findStep(awkward, true, true), "aafFindStep(" + jsonStringLiteral(awkward) + ", true, true)"},
        {findCount(awkward), jsonStringLiteral(awkward)},
        {SetCloseToken{"ab-12"}, "('ab-12')"},
        {WithdrawCloseToken{"ab-12"}, "('ab-12')"},
        {SetCloseToken{"a'); alert(1); ('"}, scriptStringLiteral("a'); alert(1); ('")},
        {ClearCloseToken{}, "('')"},
        {SetOpenInAppUnavailable{awkward}, jsonStringLiteral(awkward)},
        // A long report's parts and its report go in the form the page's
        // engine reads fastest.
        {appendReportClips(7, part, true),
         "takeReportClipPart({\"request_id\":7,\"last\":true,\"clips\":" + jsonValueInScript(part) + "})"},
        {windowRender({"1.0", "2026-01-01T00:00:00Z", layout, brand, report, awkward, 3}),
         "window.renderReport(" + scriptStringLiteral(report) + ", " + jsonStringLiteral(awkward) + ", 3);"},
        {windowRender({"1.0", "2026-01-01T00:00:00Z", layout, brand, report, awkward, 0}),
         "window.renderReport(" + jsonStringLiteral(report) + ", " + jsonStringLiteral(awkward) + ");"},
        {MarkAppDocument{}, ""},
        {PreviewPrelude{awkward, true}, jsonStringLiteral(awkward)},
        {previewRender(report, awkward, layout),
         "window.renderReport(" + jsonStringLiteral(report) + ", " + jsonStringLiteral(awkward) + ");"},
        {RevealPreview{}, ""},
        {ReadShownText{}, "document.body.innerText"},
    };
    std::set<std::size_t> covered;
    for (const auto &c : cases) {
        const std::string statement = script(c.call);
        SCOPED_TRACE(statement);
        covered.insert(c.call.index());
        EXPECT_NE(statement.find(c.literal), std::string::npos);
        EXPECT_EQ(statement.find('<'), std::string::npos);
        EXPECT_EQ(statement.find("\xE2\x80\xA8"), std::string::npos);
        EXPECT_EQ(statement.find("\xE2\x80\xA9"), std::string::npos);
    }
    EXPECT_EQ(covered.size(), std::variant_size_v<Call>) << "a call is missing from the table";
}

// A text that is not UTF-8 reaches the page as the page calls have always
// given it: the empty text, "{}" for a JSON document, an empty list of
// sections. The value holds what the page gets, so a page that takes the
// value gets the same as one that reads the statement.
TEST(PageCallsTest, TextsAreHeldAsThePageGetsThem) {
    const std::string bad = "a\xff<";
    EXPECT_EQ(std::get<ShowLoading>(showLoading(bad)).fileName, "");
    const auto error = std::get<ShowError>(showError(bad, bad));
    EXPECT_EQ(error.message, "");
    EXPECT_EQ(error.title, "");
    EXPECT_EQ(std::get<ApplyMediaCheck>(applyMediaCheck(bad)).payload, "{}");
    EXPECT_EQ(std::get<ApplyLayout>(applyLayout({"tracks", bad}, {"markers"})).layout,
              (SectionLayout{{}, {"markers"}}));
    EXPECT_EQ(std::get<FindCount>(findCount(bad)).query, "");
    EXPECT_EQ(std::get<AppendReportClips>(appendReportClips(1, bad, false)).partJSON, "");
    const auto preview = std::get<RenderPreviewReport>(previewRender(bad, bad, SectionLayout{{bad}, {}}));
    EXPECT_EQ(preview.reportJSON, "{}");
    EXPECT_EQ(preview.fileName, "");
    EXPECT_EQ(preview.layout, (SectionLayout{}));
    Brand brand;
    brand.name = bad;
    EXPECT_EQ(std::get<ApplyBrand>(applyBrand(brand)).brand.name, "");
    const auto render = std::get<RenderWindowReport>(windowRender({bad, bad, {}, brand, bad, bad, 0}));
    EXPECT_EQ(render.brand.name, "");
    EXPECT_EQ(render.reportJSON, "");
    EXPECT_EQ(render.fileName, "");

    // Written as they are held, never thrown on.
    EXPECT_EQ(script(ShowLoading{bad}), "window.showLoading(\"\");");
    EXPECT_EQ(script(ApplyBrand{brand}), "window.applyBrand(\"\", null, null, 1.0, 0.0, 0.0);");
}

} // namespace
} // namespace velloc::page
