// Real samples damaged in memory: what the damage costs is recorded, so a
// file that lost part of its content never reads as sound.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace corvane;

namespace {

Bytes readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<AAFDocument> openBytes(const Bytes &bytes) {
    auto sink = std::make_shared<DiagnosticsSink>();
    return AAFDocument::create("memory.aaf", CompoundFile::openBytes(bytes, sink), sink);
}

} // namespace

// MC_Clip_Mute.aaf with the directory name of its composition's slot index
// changed: the composition keeps no slot, and the loss is recorded at the
// index stream as an unreadable stream of the composition.
TEST(DamagedSampleCorpus, CompositionWithoutItsSlotIndex) {
    const auto file = velloc::test::samplesDir() / "libaaf-tests/test/aaf/MC_Clip_Mute.aaf";
    if (velloc::test::samplesDir().empty() || !std::filesystem::exists(file))
        GTEST_SKIP() << "samples not available";
    Bytes bytes = readFile(file);

    std::string compositionPath, indexPath;
    std::int64_t entryOffset = -1;
    {
        auto sound = openBytes(bytes);
        auto compositions = sound->compositionMobs();
        ASSERT_EQ(compositions.size(), 1u);
        ASSERT_FALSE(compositions[0]->slots().empty());
        compositionPath = compositions[0]->storagePath();
        indexPath = compositionPath + "/Slots-4403 index";
        auto entry = sound->compoundFile().find(indexPath);
        ASSERT_TRUE(entry);
        entryOffset = entry->byteOffset;
        EXPECT_TRUE(sound->diagnostics()->entries().empty());
    }
    // The entry's name begins with its first UTF-16 character: 'S' becomes 'X'.
    ASSERT_GE(entryOffset, 0);
    ASSERT_EQ(bytes.at(static_cast<std::size_t>(entryOffset)), 'S');
    bytes[static_cast<std::size_t>(entryOffset)] = 'X';

    auto damaged = openBytes(bytes);
    auto compositions = damaged->compositionMobs();
    ASSERT_EQ(compositions.size(), 1u);
    EXPECT_TRUE(compositions[0]->slots().empty());
    const auto &entries = damaged->diagnostics()->entries();
    auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.at == indexPath; });
    ASSERT_NE(found, entries.end());
    EXPECT_EQ(found->code, "property.stream_unreadable");
    EXPECT_EQ(found->message,
              "index stream of property 0x4403 could not be read: Path not found: " + indexPath);
    EXPECT_EQ(found->detail.at("class"), "CompositionMob");
}
