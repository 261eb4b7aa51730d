#pragma once
// Remembered access to files the user chose in the file chooser. The
// opening logic asks through `RememberedAccess`, so tests use a fake; on
// Linux a grant is the file's path, device and inode, kept in
// "access-grants.json" under the application data folder, and it is stale
// when the path now holds another inode.
#include "Velloc/report/findings/FileAccessProblem.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velloc::app {

class RememberedAccess {
  public:
    virtual ~RememberedAccess() = default;
    // What stands in the way of reading the file now, from one look at it
    // (`none` when nothing does).
    virtual FileAccessProblem lookAt(const std::filesystem::path &file) = 0;
    // Keeps a grant for the chosen file.
    virtual void rememberAccess(const std::filesystem::path &file) = 0;
    // The file a grant for `path` leads to, ready to read; none without a
    // usable grant (a grant that no longer resolves is forgotten).
    virtual std::optional<std::filesystem::path>
    resolveRememberedAccess(const std::filesystem::path &path) = 0;
    // The two paths name one file.
    virtual bool isSameFile(const std::filesystem::path &a, const std::filesystem::path &b) = 0;
};

// What a grant remembers of its file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> fileIdentity(const std::filesystem::path &file);

// "access-grants.json" in the "velloc" folder of the application data folder;
// empty when there is none, and then no grant is kept.
std::filesystem::path accessGrantsFileURL();

class AccessGrants : public RememberedAccess {
  public:
    // The most grants the file keeps; remembering one more forgets the one
    // remembered longest ago.
    static constexpr std::size_t maximumEntries = 256;

    explicit AccessGrants(std::filesystem::path fileURL = accessGrantsFileURL())
        : fileURL_(std::move(fileURL)) {}

    FileAccessProblem lookAt(const std::filesystem::path &file) override;
    void rememberAccess(const std::filesystem::path &file) override;
    std::optional<std::filesystem::path> resolveRememberedAccess(const std::filesystem::path &path) override;
    bool isSameFile(const std::filesystem::path &a, const std::filesystem::path &b) override;

    const std::filesystem::path &fileURL() const { return fileURL_; }
    // The grants in the file, in the order they were remembered. A missing,
    // unreadable or malformed file reads as no grants.
    std::vector<std::pair<std::string, FileIdentity>> load() const;

  private:
    // Replaces the file with `grants`; false (and logged) when they could
    // not be stored.
    bool save(const std::vector<std::pair<std::string, FileIdentity>> &grants) const;
    void forget(const std::string &path);
    void remember(const std::filesystem::path &file, const std::optional<std::string> &replacing);

    std::filesystem::path fileURL_;
    // The paths this process already opened through a grant, and the file
    // each resolved to.
    std::map<std::string, std::filesystem::path> activeAccessScopes_;
};

} // namespace velloc::app
