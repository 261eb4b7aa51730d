#pragma once
// Where tests find the real sample files and the command-line tool.
#include <filesystem>
#include <string>
#include <vector>

namespace velloc::test {

// The folder of real AAF samples beside the project, or empty when it is absent.
std::filesystem::path samplesDir();
// Every *.aaf file below the samples folder (any letter case), sorted.
std::vector<std::filesystem::path> sampleAAFFiles();
// The built `corvane` tool.
std::filesystem::path toolPath();
// Another built tool of the project (`velloc-report`, `velloc-media`), beside `corvane`.
std::filesystem::path toolPath(const std::string &name);

} // namespace velloc::test
