// The one last-path-component rule that the library's log lines, the report's
// file names and the reading of recorded locations share.
#include "Corvane/storage/base/PathComponent.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(PathComponent, LastComponentOfSlashSeparatedPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"/Volumes/Audio/b.wav", "b.wav"},
        {"b.wav", "b.wav"},
        {"", ""},
        // Trailing and doubled separators are not components.
        {"a/b/", "b"},
        {"a//b//", "b"},
        {"a//", "a"},
        // A path of separators only is the top folder, not nothing.
        {"/", "/"},
        {"///", "/"},
        // Only "/" separates: a backslash is part of a name.
        {"C:\\Media\\a.wav", "C:\\Media\\a.wav"},
        {"/x/a\\b.wav", "a\\b.wav"},
    };
    for (const auto &[path, last] : cases)
        EXPECT_EQ(corvane::lastPathComponent(path), last) << path;
}

} // namespace
