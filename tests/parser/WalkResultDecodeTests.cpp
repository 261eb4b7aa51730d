// The parse run decodes the walk result's tracks one at a time, freeing each
// track's tree as it goes. Whatever the tree holds, the result must be the one
// decoding the whole tree in one piece gives: the same document, or the same
// first error.
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/parser/front/AAFParseRun.h"
#include "Corvane/storage/base/CorvaneError.h"
#include "support/ParsedDocumentFixtures.h"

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

} // namespace
} // namespace corvane
