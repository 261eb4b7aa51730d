// The one table of diagnostic and finding codes: every code is listed once,
// is well formed, and no code defined in the header is missing from the list.
#include "Corvane/storage/base/DiagnosticCodes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace corvane;

TEST(DiagnosticCodes, EveryCodeIsUniqueAndWellFormed) {
    // A layer word, one dot, and a name of lower-case words joined by "_".
    const std::regex shape("[a-z]+\\.[a-z]+(_[a-z]+)*");
    std::set<std::string_view> seen;
    for (std::string_view code : diagnostic_codes::all) {
        SCOPED_TRACE(std::string(code));
        EXPECT_TRUE(std::regex_match(code.begin(), code.end(), shape));
        EXPECT_TRUE(seen.insert(code).second) << "listed twice";
    }
}

TEST(DiagnosticCodes, EveryCodeInTheHeaderIsListed) {
    // A constant added to the header but not to `all` would escape the check
    // above; read the header's own texts to catch it.
    std::ifstream in(VELLOC_SOURCE_DIR "/Corvane/storage/base/DiagnosticCodes.h");
    ASSERT_TRUE(in) << "header not found";
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    const std::regex constant("inline constexpr char (\\w+)\\[\\] = \"([^\"]*)\";");
    std::set<std::string> defined;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), constant); it != std::sregex_iterator();
         ++it)
        EXPECT_TRUE(defined.insert((*it)[2]).second) << (*it)[2] << " is defined twice";
    const std::set<std::string> listed(diagnostic_codes::all.begin(), diagnostic_codes::all.end());
    EXPECT_FALSE(defined.empty());
    EXPECT_EQ(defined, listed);
}
