/*
 * Writes page calls as script statements and reads them back, to show that call and arguments
 * survive. Builders such as showLoading and applyLayout return a statement as text; readCall gives
 * the call it names and its arguments as JSON text, or nothing when it cannot read the statement.
 * Close tokens have their own reader, readCloseTokenCall.
 */
#include "Velloc/report/model/PageCalls.h"

#include <gtest/gtest.h>

namespace velloc::page {
namespace {

using nlohmann::json;

TEST(PageCallsTest, EveryOneLineCallReadsBackAsWritten) {
    // Texts with quotes, backslashes, "<", line separators and non-ASCII
    // letters, in both literal forms the calls write.
    const std::string awkward = "it's \"Reel\\1\" <b>\xE2\x80\xA8 Ærø";
    const std::string part = json::array({awkward, 2}).dump();
    struct Case {
        std::string statement;
        Call call;
        json arguments;
    };
    // Each braced list in the last column becomes a JSON array. The lone byte FF is not valid
    // UTF-8, and applyMediaCheck then sends "{}" in its place.
    const Case cases[] = {
        {showLoading(awkward), Call::showLoading, {awkward}},
        {showError(awkward, std::nullopt), Call::showError, {awkward, nullptr}},
        {showError("m", std::string("t")), Call::showError, {"m", "t"}},
        {setMediaCheckState(18446744073709551615u),
         Call::setMediaCheckState,
         {18446744073709551615u, "checking"}},
        {applyMediaCheck(awkward), Call::applyMediaCheck, {awkward}},
        {applyMediaCheck("\xff"), Call::applyMediaCheck, {"{}"}},
        {applyLayout({"tracks", awkward}, {}), Call::applyLayout, {{"tracks", awkward}, json::array()}},
        {findCount(awkward), Call::findCount, {awkward}},
        {appendReportClips(7, part, true), Call::appendReportClips, {7, part, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        const auto read = readCall(c.statement);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->call, c.call);
        EXPECT_EQ(json::parse(read->argumentsJSON), c.arguments);
    }

    // The window's render ends in the render call, with the report in the
    // fast literal form when its clips follow apart.
    for (std::size_t clips : {0u, 3u}) {
        const std::string script = windowRender({}, "{\"a\":\"it's\"}", "a.aaf", clips);
        // The render call is the text after the last newline. With no newline, npos + 1 wraps to 0
        // and the whole script is read.
        const auto read = readCall(script.substr(script.rfind('\n') + 1));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->call, Call::renderReport);
        json expected = {"{\"a\":\"it's\"}", "a.aaf"};
        // With 0 clips the call has two arguments; with 3 the count follows as a third.
        if (clips)
            expected.push_back(clips);
        EXPECT_EQ(json::parse(read->argumentsJSON), expected);
    }

    EXPECT_EQ(readCloseTokenCall(setCloseToken("ab-12")), "ab-12");
    EXPECT_EQ(readCloseTokenCall(withdrawCloseToken("ab-12")), "ab-12");
    // An unclosed literal and the unknown escape \q must give no result, not a partly read call.
    for (const std::string &other :
         {collapseAllSections(), std::string("document.location = 'x';"),
          std::string("window.showLoading('unclosed);"), std::string("window.showLoading('\\q');")})
        EXPECT_FALSE(readCall(other).has_value()) << other;
}

} // namespace
} // namespace velloc::page
