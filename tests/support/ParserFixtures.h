#pragma once
// Test-only AAF files for the parser front: a composition of sound clips on
// master mobs over PCM file sources, optionally with the first source's
// essence embedded, or the mobs without any composition; and a temporary
// folder to write them under chosen names.
#include "Corvane/storage/base/Bytes.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace velloc::test {

struct ParserFixture {
    int clips = 1;                              // one master and one file source mob per clip
    bool composition = true;                    // false: the mobs without any composition
    std::optional<std::size_t> embeddedBytes{}; // the first source's essence, stored in the file
    std::string compositionName = "Mix";
    bool identification = false; // an Identification in the header's IdentificationList
};

corvane::Bytes parserFixtureBytes(const ParserFixture &fixture);

// The essence bytes an embedded fixture stores: patternBytes(n, 7).
corvane::Bytes embeddedEssenceBytes(std::size_t n);

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // Writes the bytes under that file name and returns the file's path.
    std::string write(const std::string &name, const corvane::Bytes &bytes) const;
    std::string path(const std::string &name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

} // namespace velloc::test
