#pragma once
// Splitting a tool's output into its lines for the tests that read it.
#include <sstream>
#include <string>
#include <vector>

namespace velloc::test {

inline std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace velloc::test
