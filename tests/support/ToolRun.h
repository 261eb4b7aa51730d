#pragma once
// Runs the corvane tool from a test and captures what it prints.
#include <filesystem>
#include <string>
#include <vector>

namespace velloc::test {

struct ToolRun {
    int exitCode = -1; // -1 when the tool could not be run or did not exit
    std::string out;
    std::string err;
};

// Runs the tool with these arguments (no shell); standard output and standard
// error are captured apart, through files so that neither pipe can fill.
ToolRun runTool(const std::vector<std::string> &args);
// The same for another built tool (see toolPath(name)).
ToolRun runTool(const std::filesystem::path &tool, const std::vector<std::string> &args);

} // namespace velloc::test
