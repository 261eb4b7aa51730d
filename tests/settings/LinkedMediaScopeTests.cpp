/*
 * Follows one Boolean setting through a real defaults store in a temporary folder: absent, stored,
 * malformed, overridden by a launch argument and unreachable. The environment must point at that
 * folder before the store is opened, and is put back at the end.
 */
#include "Velloc/settings/LinkedMediaScope.h"

#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace velloc {
namespace {

namespace fs = std::filesystem;

TEST(LinkedMediaScope, FolderOnlyUnlessStoredFalse) {
    // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "velloc-scope-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;
    const char *oldXDG = std::getenv("XDG_CONFIG_HOME");
    // Copied because a later setenv may invalidate the pointer from getenv.
    const std::optional<std::string> savedXDG = oldXDG ? std::optional<std::string>(oldXDG) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setLaunchArguments({});

    const std::string domain(applicationGroupDefaultsDomain);
    const std::string key(linkedMediaFolderOnlyKey);
    auto store = DefaultsStore::open(domain);
    ASSERT_TRUE(store);
    EXPECT_TRUE(readLinkedMediaFolderOnly()) << "never written";
    ASSERT_TRUE(store->set(key, false));
    EXPECT_FALSE(readLinkedMediaFolderOnly()) << "written false";
    ASSERT_TRUE(store->set(key, true));
    EXPECT_TRUE(readLinkedMediaFolderOnly()) << "written true";
    ASSERT_TRUE(store->set(key, "not a switch"));
    EXPECT_FALSE(readLinkedMediaFolderOnly()) << "a value that is no Boolean";
    ASSERT_TRUE(store->set(key, true));
    setLaunchArguments({"-" + key, "NO"});
    EXPECT_FALSE(readLinkedMediaFolderOnly()) << "launch argument over the stored value";
    setLaunchArguments({});
    // Storing false first means the true expected below can only come from the fallback, not from
    // the stored value.
    ASSERT_TRUE(store->set(key, false));
    ::setenv("XDG_CONFIG_HOME", "not/absolute", 1);
    const char *oldHome = std::getenv("HOME");
    const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
    ::unsetenv("HOME");
    EXPECT_TRUE(readLinkedMediaFolderOnly()) << "no domain can be opened";

    savedHome ? ::setenv("HOME", savedHome->c_str(), 1) : ::unsetenv("HOME");
    savedXDG ? ::setenv("XDG_CONFIG_HOME", savedXDG->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    // The error code overload keeps a failed cleanup from throwing.
    std::error_code ec;
    fs::remove_all(home, ec);
}

} // namespace
} // namespace velloc
