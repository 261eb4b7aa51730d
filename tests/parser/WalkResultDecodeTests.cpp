// The parse run decodes the walk result's tracks one at a time, freeing each
// track's tree as it goes. Whatever the tree holds, the result must be the one
// decoding the whole tree in one piece gives: the same document, or the same
// first error. The tracks the walk hands over hold their plain clips as the
// values of their records, and those decode as the records would.
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/parser/front/AAFParseRun.h"
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/CompositionWalk.h"
#include "support/AafWriter.h"
#include "support/CompositionBuilder.h"
#include "support/ParsedDocumentFixtures.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

using test::documentJSON;
using test::trackJSON;

// "ok:" + the document's JSON, or "error:" + the error's description.
std::string outcomeOf(const std::function<AAFParsedDocument()> &decode) {
    try {
        return "ok:" + encodeJSONText(decode());
    } catch (const CorvaneError &e) {
        return "error:" + e.description();
    }
}

AnyDict &trackAt(AnyValue &tree, std::size_t i) {
    return *(*tree.asDict()->find("tracks")->asList())[i].asDict();
}

struct Case {
    const char *name;
    std::function<void(AnyValue &)> damage;
};

TEST(WalkResultDecode, TrackByTrackDecodingMatchesTheWholeTree) {
    const std::vector<Case> cases = {
        {"intact", [](AnyValue &) {}},
        {"no tracks key", [](AnyValue &t) { t.asDict()->erase("tracks"); }},
        {"tracks not a list", [](AnyValue &t) { t.asDict()->set("tracks", AnyValue::text("none")); }},
        {"empty tracks", [](AnyValue &t) { t.asDict()->set("tracks", AnyValue::list({})); }},
        {"second track lacks its clips", [](AnyValue &t) { trackAt(t, 1).erase("clips"); }},
        {"second and third tracks broken",
         [](AnyValue &t) {
             trackAt(t, 1).set("number", AnyValue::text("one"));
             trackAt(t, 2).erase("clips");
         }},
        {"a key before the tracks and a track broken",
         [](AnyValue &t) {
             t.asDict()->set("parse_status", AnyValue::integer(3));
             trackAt(t, 0).erase("clips");
         }},
        {"a key after the tracks and a track broken",
         [](AnyValue &t) {
             t.asDict()->set("essences", AnyValue::integer(3));
             trackAt(t, 2).set("number", AnyValue::null());
         }},
        {"only a key after the tracks broken", [](AnyValue &t) { t.asDict()->erase("essences"); }},
    };
    // A walk result of three tracks, each with a distinct number.
    std::string json = documentJSON();
    const std::string track = trackJSON();
    const std::string tracks = "\"tracks\":[" + track + "]";
    std::string three = "\"tracks\":[" + track + "," + track + "," + track + "]";
    json.replace(json.find(tracks), tracks.size(), three);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AnyValue whole = AnyValue::fromJSON(json);
        if (whole.asDict()->find("tracks"))
            for (std::size_t i = 0; i < 3; ++i)
                trackAt(whole, i).set("number", AnyValue::integer(static_cast<std::int64_t>(i) + 1));
        c.damage(whole);
        AnyValue staged = whole;
        const std::string expected = outcomeOf([&] { return decodeTree<AAFParsedDocument>(whole); });
        EXPECT_EQ(outcomeOf([&] { return decodeWalkResult(staged); }), expected);

        // The parse run hands over the tracks it decoded while walking; the
        // ones it could not decode stay in the tree after them.
        AnyValue *tracks = whole.asDict()->find("tracks");
        if (!tracks || !tracks->asList() || tracks->asList()->empty())
            continue;
        AnyValue rest = whole;
        AnyList &restTracks = *rest.asDict()->find("tracks")->asList();
        std::vector<AAFParsedTrack> decoded;
        try {
            decoded.push_back(decodeTree<AAFParsedTrack>(restTracks.front()));
        } catch (const CorvaneError &) {
            continue;
        }
        restTracks.erase(restTracks.begin());
        EXPECT_EQ(outcomeOf([&] { return decodeWalkResult(rest, std::move(decoded)); }), expected);
    }
}

// A track of clips read plain, one of them faded out by a transition before a
// filler and one reached through a sub-clip composition, and a clip read from
// its object (its length stated twice).
TEST(WalkResultDecode, ClipsHandedOverAsValuesDecodeAsTheirRecords) {
    using velloc::test::CompositionBuilder;
    const MobID composition = velloc::test::testMobID(1), master = velloc::test::testMobID(2),
                sub = velloc::test::testMobID(3);
    CompositionBuilder b;
    auto seq = b.sequence(CompositionBuilder::segmentOf(b.slot(b.composition(composition, "Edit"), 1)), 0);
    const auto place = [&] { return CompositionBuilder::componentsOf(seq); };
    b.sourceClip(place(), 100, master, 1, 7);
    b.transition(place(), 10, 5);
    b.filler(place(), 50);
    b.sourceClip(place(), 40, sub, 2, 3);
    b.sourceClip(place(), 30); // plays nothing
    b.sourceClip(place(), 60, master, 1)
        .setPropertiesStream(velloc::test::propertyStreamBytes(
            {{0x0202, velloc::test::form::data, velloc::test::enc::i64(60)},
             {0x0202, velloc::test::form::data, velloc::test::enc::i64(61)},
             {0x1101, velloc::test::form::data, velloc::test::enc::mobID(master)}}));
    b.sourceClip(place(), 70, master, 1, 9);
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(b.masterMob(master, "M"), 1)), 500);
    auto subSequence = b.sequence(
        CompositionBuilder::segmentOf(b.slot(b.composition(sub, "Sub", velloc::test::usage::subClip()), 2)),
        100);
    b.sourceClip(CompositionBuilder::componentsOf(subSequence), 100, master, 1, 20);
    velloc::test::TempFolder folder;
    const std::string path = folder.write("values.aaf", b.bytes());

    std::string whole;
    {
        auto document = AAFDocument::open(path, std::make_shared<DiagnosticsSink>());
        AnyValue tree = AnyValue::dict(buildWalkerDictionary(*document));
        const AnyList &clips =
            *(*tree.asDict()->find("tracks")->asList())[0].asDict()->find("clips")->asList();
        ASSERT_EQ(clips.size(), 5u);
        EXPECT_TRUE(clips[1].asDict()->find("_subclip_hops")->asList());
        AAFParsedDocument decoded = decodeTree<AAFParsedDocument>(tree);
        decoded.parseDurationMs = 0;
        whole = encodeJSONText(decoded);
    }
    ParseBox box;
    parseIntoBox(path, box);
    ASSERT_TRUE(box.parsedDocument);
    box.parsedDocument->parseDurationMs = 0;
    EXPECT_EQ(encodeJSONText(*box.parsedDocument), whole);
}

} // namespace
} // namespace corvane
