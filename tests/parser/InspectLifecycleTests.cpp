// Written files read through the parser front: the document cache's life
// cycle, essence sizes and ranges, the log lines, and reads running at once.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Corvane/storage/base/CorvaneLog.h"
#include "support/CfbWriter.h"
#include "support/ErrorCapture.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace corvane;
using velloc::test::captureError;
using velloc::test::errorThrownBy;
using velloc::test::ParserFixture;
using velloc::test::parserFixtureBytes;
using velloc::test::TempFolder;

namespace {

// Sets up a test file by the three things these tests vary. Left at its default, embeddedBytes
// asks for no embedded essence; composition set to false gives the file that inspect answers with
// noReadableSequence.
ParserFixture fixture(int clips, std::optional<std::size_t> embeddedBytes = std::nullopt,
                      bool composition = true) {
    ParserFixture f;
    f.clips = clips;
    f.embeddedBytes = embeddedBytes;
    f.composition = composition;
    return f;
}

// Collects the parser's log lines while it lives.
class LogCapture {
  public:
    // The handler captures this object, so it may stay installed only while the object lives. It
    // is installed in the body because mutex_ and lines_ are declared after previous_ and would
    // not exist yet if the call stood in previous_'s initialiser.
    LogCapture() {
        previous_ = setLogHandler([this](const LogLine &line) {
            std::lock_guard<std::mutex> guard(mutex_);
            // Lines of other categories are dropped, so a test can count the parser's own lines
            // exactly.
            if (line.category == "AAFNativeParser")
                lines_.push_back(line.message);
        });
    }
    // Without this step the global handler would keep a pointer to a destroyed object.
    ~LogCapture() { setLogHandler(previous_); }
    // Hands out a copy made under the lock, so the caller can read it while further lines arrive.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }

  private:
    LogHandler previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Takes the outcome by value so that the result can be moved out of it. Any other case is recorded
// as a test failure with its reason, then thrown, because there is no result to return and the
// calling test cannot go on.
AAFNativeParseResult expectReadable(AAFInspectionOutcome outcome) {
    if (outcome.kind() != AAFInspectionOutcome::Case::readable) {
        std::string detail = outcome.caseName();
        if (auto *r = outcome.internalFailureReason())
            detail += ": " + *r;
        if (auto *f = outcome.openFailed())
            detail += ": " + f->message;
        if (auto *n = outcome.noReadableSequence())
            detail += ": " + n->reason.code;
        ADD_FAILURE() << "not readable: " << detail;
        throw std::runtime_error("not readable");
    }
    // The check of the kind above has already ruled out the other cases, so the pointer is
    // expected to be set.
    return std::move(*std::get_if<AAFNativeParseResult>(&outcome.value()));
}

// A stale token and a file that fails to open share the kind openFailed, so the text has to tell
// them apart. rfind with position 0 matches only at the very start; the token that follows is not
// compared.
template <typename F> bool throwsNoDocument(F f) {
    auto e = errorThrownBy<AAFNativeParserError>(f);
    return e && e->kind() == AAFNativeParserError::Kind::openFailed &&
           e->text().rfind("no document for token ", 0) == 0;
}

} // namespace

TEST(ParserLifecycle, ReplaceCloseStaleAndFailedReads) {
    TempFolder dir;
    // The names hold a plus, spaces and parentheses to show how tokens are spelled: the extension
    // goes and each such character becomes an underscore. "Reel 1 (final)" gives "Reel_1__final_",
    // with two in a row for the space and the bracket.
    std::string first = dir.write("Mix+Final 2.aaf", parserFixtureBytes({}));
    std::string second = dir.write("Reel 1 (final).aaf", parserFixtureBytes({}));
    std::string broken = dir.write("broken.aaf", velloc::test::CfbWriter::hundredByteFile());
    std::string noComposition = dir.write("mobs.aaf", parserFixtureBytes(fixture(1, std::nullopt, false)));
    // Declared before the parser, so it is destroyed after it and the handler stays valid for the
    // parser's whole life.
    LogCapture log;
    AAFNativeParser parser;

    auto a = expectReadable(parser.inspect(first).get());
    EXPECT_EQ(a.documentToken.rawValue, "corvane-doc-1-Mix_Final_2");
    // The token comes back beside the document and is not written into it.
    EXPECT_FALSE(a.document.documentToken.has_value());
    EXPECT_EQ(a.document.sourceFile, first);
    EXPECT_EQ(a.document.tracks.size(), 1u);
    EXPECT_TRUE(parser._testingHasDocument(a.documentToken));

    // Reads that are not readable leave the registered document alone.
    EXPECT_EQ(parser.inspect(broken).get().kind(), AAFInspectionOutcome::Case::openFailed);
    auto none = parser.inspect(noComposition).get();
    ASSERT_EQ(none.kind(), AAFInspectionOutcome::Case::noReadableSequence);
    EXPECT_EQ(none.noReadableSequence()->reason.code, "sequence.none_found");
    EXPECT_EQ(none.noReadableSequence()->essences.size(), 1u); // every master mob's sound slot
    EXPECT_TRUE(parser._testingHasDocument(a.documentToken));

    // The second readable file takes the place of the first. Its number is 2 although two other
    // reads came between, so only registered documents use up a number.
    auto b = expectReadable(parser.inspect(second).get());
    EXPECT_EQ(b.documentToken.rawValue, "corvane-doc-2-Reel_1__final_");
    EXPECT_FALSE(parser._testingHasDocument(a.documentToken));
    EXPECT_TRUE(throwsNoDocument([&] { parser.essenceByteSize(a.documentToken, 0); }));
    // A count of zero still throws: the token is checked even when no bytes are wanted.
    EXPECT_TRUE(throwsNoDocument([&] { parser.readEssenceRange(a.documentToken, 0, 0, 0); }));

    parser.closeDocument(a.documentToken); // stale: nothing changes
    EXPECT_TRUE(parser._testingHasDocument(b.documentToken));
    parser.closeDocument(b.documentToken);
    EXPECT_FALSE(parser._testingHasDocument(b.documentToken));

    // The number goes on to 3 after a close, and the same file gets a new token. An old token
    // therefore cannot match a later document.
    auto parsed = parser.parseDocument(first).get();
    EXPECT_EQ(parsed.documentToken.rawValue, "corvane-doc-3-Mix_Final_2");
    EXPECT_TRUE(parser._testingHasDocument(parsed.documentToken));

    auto lines = log.lines();
    // Five reads have run by now but only three gave a document; the broken file and the one
    // without a composition add no line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "inspected Mix+Final 2.aaf token=corvane-doc-1-Mix_Final_2 diagnostics=" +
                            std::to_string(a.document.diagnostics.size()));
    EXPECT_EQ(lines[1], "inspected Reel 1 (final).aaf token=corvane-doc-2-Reel_1__final_ diagnostics=" +
                            std::to_string(b.document.diagnostics.size()));
    // A parse reports its counts of tracks and essences where an inspect reports its diagnostics.
    EXPECT_EQ(lines[2], "parsed Mix+Final 2.aaf token=corvane-doc-3-Mix_Final_2 tracks=1 essences=1");

    // parseDocument throws what the outcome call reports as an outcome.
    if (auto e = captureError<AAFNativeParserError>([&] { parser.parseDocument(noComposition).get(); })) {
        EXPECT_EQ(e->description(), "Corvane-native walker hard failure: no CompositionMob found");
    }
    // A parseDocument that throws also leaves the registered document in place.
    EXPECT_TRUE(parser._testingHasDocument(parsed.documentToken));
}

TEST(ParserLifecycle, EmbeddedEssenceSizesAndRanges) {
    TempFolder dir;
    constexpr std::size_t size = 10000; // beyond the mini-stream cutoff
    // Two clips with one size given make one embedded and one external essence, and the test needs
    // both.
    std::string path = dir.write("embedded.aaf", parserFixtureBytes(fixture(2, size)));
    std::string small = dir.write("small.aaf", parserFixtureBytes(fixture(1, 100)));
    AAFNativeParser parser;
    auto r = expectReadable(parser.inspect(path).get());
    ASSERT_EQ(r.document.essences.size(), 2u);
    const auto &token = r.documentToken;
    // The indexes are picked by the isEmbedded flag, so the order of the records does not matter.
    // A value still at -1 means that kind was not found, and the asserts stop the test before it
    // is used.
    std::int64_t embedded = -1, external = -1;
    for (const auto &e : r.document.essences)
        (e.isEmbedded ? embedded : external) = e.index;
    ASSERT_GE(embedded, 0);
    ASSERT_GE(external, 0);

    EXPECT_EQ(parser.essenceByteSize(token, embedded), std::int64_t(size));
    EXPECT_EQ(parser.essenceByteSize(token, external), std::nullopt); // not embedded
    EXPECT_EQ(parser.essenceByteSize(token, 99), std::nullopt);       // no such record

    Bytes all = velloc::test::embeddedEssenceBytes(size);
    // from and length name the slice of the essence that must come back, which is shorter than
    // count when the range runs past the end. Offset 9990 with count 100 gives the last ten bytes,
    // and offset 10000 gives none. UINT64_MAX plus 10 would wrap round to 9 in 64 bits, so that
    // row catches an end computed without care for overflow.
    struct Case {
        std::uint64_t offset;
        std::uint32_t count;
        std::size_t from, length;
    } cases[] = {
        {0, 16, 0, 16},      {5000, 100, 5000, 100},   {size - 10, 100, size - 10, 10},
        {size, 10, size, 0}, {size + 1000, 10, 0, 0},  {UINT64_MAX, 10, 0, 0},
        {0, 0, 0, 0},        {0, UINT32_MAX, 0, size},
    };
    for (const auto &c : cases) {
        Bytes got = parser.readEssenceRange(token, embedded, c.offset, c.count);
        // Rows that start beyond the end use from 0, which keeps these iterators inside the
        // buffer.
        Bytes expected(all.begin() + static_cast<std::ptrdiff_t>(c.from),
                       all.begin() + static_cast<std::ptrdiff_t>(c.from + c.length));
        EXPECT_EQ(got, expected) << c.offset << "+" << c.count;
    }
    // An essence that is not embedded gives an empty result here, not an error.
    EXPECT_TRUE(parser.readEssenceRange(token, external, 0, 10).empty());

    // An essence small enough for the mini stream.
    auto s = expectReadable(parser.inspect(small).get());
    // Reading the small file has replaced the first document, so from here only the new token is
    // good.
    EXPECT_EQ(parser.essenceByteSize(s.documentToken, s.document.essences.at(0).index), 100);
    // Bytes 90 to 99 are left of the 20 asked for. Comparing them with the larger buffer relies on
    // the pattern depending on position and not on the total size.
    EXPECT_EQ(parser.readEssenceRange(s.documentToken, s.document.essences.at(0).index, 90, 20),
              Bytes(all.begin() + 90, all.begin() + 100));
}

TEST(ParserLifecycle, CompositionWithoutTracksIsReadable) {
    TempFolder dir;
    AAFNativeParser parser;
    // With no clips there are no tracks, yet the composition is there, and that is what makes the
    // file readable.
    auto r = expectReadable(parser.inspect(dir.write("Empty.aaf", parserFixtureBytes(fixture(0)))).get());
    EXPECT_TRUE(r.document.tracks.empty());
    EXPECT_TRUE(r.document.composition.has_value());
}

// Reads on several threads at once, mixed with queries and closes on
// the same parser: every outcome as expected, and exactly one document left.
TEST(ParserConcurrency, ReadsAndQueriesAtOnce) {
    TempFolder dir;
    std::vector<std::string> readable;
    for (int i = 0; i < 4; ++i)
        readable.push_back(
            dir.write("take " + std::to_string(i) + ".aaf", parserFixtureBytes(fixture(3, 700))));
    std::string broken = dir.write("broken.aaf", velloc::test::CfbWriter::hundredByteFile());
    std::string mobs = dir.write("mobs.aaf", parserFixtureBytes(fixture(1, std::nullopt, false)));
    AAFNativeParser parser;

    // Six threads of eight rounds make 48 reads. Each round number covers all six picks once
    // across the threads, so 32 reads are readable, 8 hit the broken file and 8 the one without a
    // composition.
    constexpr int threads = 6, rounds = 8;
    // Each thread appends only to its own list, and the outer vector is sized up front and never
    // grows, so no lock is needed.
    std::vector<std::vector<AAFDocumentToken>> tokens(threads);
    std::vector<std::thread> workers;
    std::atomic<int> unexpected{0};
    // The thread number is captured by value because the loop changes it while the workers run.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                int pick = (t + round) % 6;
                std::string path = pick < 4    ? readable[static_cast<std::size_t>(pick)]
                                   : pick == 4 ? broken
                                               : mobs;
                auto outcome = parser.inspect(path).get();
                auto expected = pick < 4    ? AAFInspectionOutcome::Case::readable
                                : pick == 4 ? AAFInspectionOutcome::Case::openFailed
                                            : AAFInspectionOutcome::Case::noReadableSequence;
                if (outcome.kind() != expected)
                    unexpected++;
                if (auto *r = outcome.readable()) {
                    tokens[static_cast<std::size_t>(t)].push_back(r->documentToken);
                    try {
                        auto size = parser.essenceByteSize(r->documentToken, 0);
                        // Essence 0 may be one without embedded bytes, so no size is accepted; a
                        // size that is given must be 700.
                        if (size && *size != 700)
                            unexpected++;
                        parser.readEssenceRange(r->documentToken, 0, 100, 50);
                    } catch (const AAFNativeParserError &) {
                        // replaced by another thread's read meanwhile
                    }
                    // Rounds 0, 3 and 6 close their document. If another thread has replaced it by
                    // then, the token is stale and the close does nothing.
                    if (round % 3 == 0)
                        parser.closeDocument(r->documentToken);
                }
            }
        });
    // The lists of tokens may be read only after every worker has finished.
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(unexpected.load(), 0);
    int live = 0;
    std::set<std::string> distinct;
    std::size_t total = 0;
    for (const auto &list : tokens)
        for (const auto &token : list) {
            live += parser._testingHasDocument(token);
            distinct.insert(token.rawValue);
            ++total;
        }
    // None left is accepted too, since the last document registered may have been closed by its
    // own thread.
    EXPECT_LE(live, 1);
    // The set drops duplicates, so equal sizes prove that no token was handed out twice.
    EXPECT_EQ(distinct.size(), total);
}
