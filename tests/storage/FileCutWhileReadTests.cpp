// A file that another program shortens while it is read (a copy still in
// progress): the mapped bytes past the new end read as zeros instead of
// ending the process, and the reader learns that the file shrank.
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/cfb/FileBytes.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/AafWriter.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// The parser fixture of that many clips.
ParserFixture fixtureOf(int clips) {
    ParserFixture fixture;
    fixture.clips = clips;
    return fixture;
}

Bytes pattern(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return out;
}

void cut(const TempAafFile &file, std::uintmax_t size) {
    ASSERT_EQ(::truncate(file.path().c_str(), static_cast<off_t>(size)), 0);
}

} // namespace

// The bytes of a mapped file and of one read with pread, cut to 5000 bytes
// after opening: the bytes left read as before, the rest as zeros, and the
// file says it shrank. A file read whole before it was cut still says so;
// a file left alone does not.
TEST(FileCutWhileRead, BytesPastTheNewEndReadAsZeros) {
    constexpr std::size_t size = 64 * 1024, kept = 5000;
    const Bytes original = pattern(size);
    for (const FileBytes::Access access : {FileBytes::Access::map, FileBytes::Access::pread}) {
        SCOPED_TRACE(access == FileBytes::Access::map ? "mapped" : "pread");
        TempAafFile file(original);
        auto bytes = FileBytes::open(file.path(), access);
        EXPECT_FALSE(bytes->shrankWhileRead());
        cut(file, kept);
        Bytes read(size);
        bytes->copy(0, size, read.data());
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + kept, original.begin()));
        EXPECT_TRUE(std::all_of(read.begin() + 8192, read.end(), [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(bytes->u32At(size - 4), 0u);
        EXPECT_TRUE(bytes->shrankWhileRead());
    }
    TempAafFile untouched(original);
    auto whole = FileBytes::open(untouched.path(), FileBytes::Access::map);
    EXPECT_EQ(whole->all()[size - 1], original[size - 1]);
    EXPECT_FALSE(whole->shrankWhileRead());
    cut(untouched, kept); // nothing more is read: only the file's size tells
    EXPECT_TRUE(whole->shrankWhileRead());
}

// A document opened, then cut to its first sectors before the walk reads
// it: the walk ends (on the calling thread and on another one, as the
// window reads), and its diagnostics say the file shrank.
TEST(FileCutWhileRead, WalkOfADocumentCutAfterOpening) {
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread" : "this thread");
        TempAafFile file(parserFixtureBytes(fixtureOf(300)));
        auto sink = std::make_shared<DiagnosticsSink>();
        auto document = AAFDocument::open(file.string(), sink);
        cut(file, 4096);
        AnyDict tree;
        if (otherThread)
            std::thread([&] { tree = buildWalkerDictionary(*document); }).join();
        else
            tree = buildWalkerDictionary(*document);
        EXPECT_EQ(sink->countForCode("file.shrank_while_read"), 1);
        const AnyValue *diagnostics = tree.find("_diagnostics");
        ASSERT_TRUE(diagnostics && diagnostics->asList());
        EXPECT_TRUE(
            std::any_of(diagnostics->asList()->begin(), diagnostics->asList()->end(), [](const AnyValue &d) {
                const AnyValue *code = d.asDict() ? d.asDict()->find("code") : nullptr;
                return code && code->asText() && *code->asText() == "file.shrank_while_read";
            }));
    }
}
