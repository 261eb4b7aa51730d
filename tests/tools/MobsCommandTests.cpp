// `corvane mobs` over names that a terminal would act on or that would break
// the line's TAB-separated fields.
#include "support/AafWriter.h"
#include "support/CompositionBuilder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velloc::test;

namespace {

// Keeps empty fields and takes in the last one, which has no TAB after it: "a\t\tb" gives "a", ""
// and "b", and an empty line gives one empty field. At the end tab is npos, so the count handed to
// substr is far too long and substr cuts it to what is left.
std::vector<std::string> fieldsOf(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

TEST(CorvaneMobs, NamesAreEscapedOneMobALine) {
    struct Case {
        std::string name;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"Reel 1", "Reel 1"},
        {"tab\there", "tab\\x09here"},
        {"two\nlines\r", "two\\x0alines\\x0d"},
        {"\x1b]0;title\x07 \x1b[2J", "\\x1b]0;title\\x07 \\x1b[2J"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe6\x98\xa0\xe5\x83\x8f", "caf\xc3\xa9 \xe6\x98\xa0\xe5\x83\x8f"},
        {"C1 \xc2\x9b", "C1 \\xc2\\x9b"},
    };
    // The mobs get the IDs 1, 2 and so on in the order of the cases, since line i is later checked
    // against case i.
    CompositionBuilder b;
    for (std::size_t i = 0; i < cases.size(); ++i)
        b.composition(testMobID(static_cast<std::uint32_t>(1 + i)), cases[i].name);
    TempAafFile file(b.file.writer.bytes());
    const ToolRun run = runTool({"mobs", file.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    // Text counts as a line once a newline ends it, so a newline printed raw from a name would
    // raise the count.
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), cases.size()) << run.out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::vector<std::string> fields = fieldsOf(lines[i]);
        // A raw TAB in a name would make a sixth field.
        ASSERT_EQ(fields.size(), 5u) << lines[i];
        EXPECT_EQ(fields[2], cases[i].printed) << i;
    }
}
