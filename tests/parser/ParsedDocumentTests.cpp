// The parsed document as a whole: a full walk-shaped tree decodes and writes
// back in the records' key order, the document's own edge cases, and the
// speed map's bridge to the envelope code.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "support/ErrorCapture.h"
#include "support/ParsedDocumentFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane;
using namespace corvane::test;
using velloc::test::requireError;

namespace {

// Runs f and hands back the decoding error it throws, so that a test can look at the error's path
// and message and not just at its type.
template <class F> DictionaryDecodingError failure(F f) {
    return requireError<DictionaryDecodingError>(f);
}

// Parses the fixture anew on each call, so a test may edit the tree it receives without changing
// what the next call returns.
AnyValue documentTree() {
    return AnyValue::fromJSON(documentJSON());
}
// The pointer from asDict is dereferenced unchecked, so the tree must hold a dictionary. The
// reference points into the caller's tree, which must outlive it.
AnyDict &root(AnyValue &tree) {
    return *tree.asDict();
}
// Needs the key to exist and to hold a non-empty list whose first element is a dictionary; none of
// this is checked. Because it returns a reference, calls nest and edits reach the tree:
// firstOf(firstOf(d, "tracks"), "clips") is the first clip of the first track.
AnyDict &firstOf(AnyDict &d, const char *key) {
    return *(*d.find(key)->asList())[0].asDict();
}

// Collects the keys in the order they were written, so that comparing the result with a list
// checks the order as well as the set of keys.
std::vector<std::string> keysOf(const OrderedJSON &j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out.push_back(it.key());
    return out;
}

} // namespace

// Takes the fixture through the whole cycle: tree to records, records to ordered JSON, then text
// to records to text. The checks on the records pick values from different depths, so a field
// wired to the wrong key shows up before the written form is compared.
TEST(AAFParsedDocument, FullWalkTreeDecodesAndWritesBack) {
    AAFParsedDocument doc = decodeTree<AAFParsedDocument>(documentTree());
    EXPECT_TRUE(doc.isOK());
    ASSERT_TRUE(doc.composition);
    EXPECT_EQ(doc.composition->timecode.fps, 24);
    ASSERT_EQ(doc.tracks.size(), 1u);
    const AAFParsedTrack &track = doc.tracks[0];
    // This is the largest 32-bit unsigned value, so it would come out wrong if the slot ID passed
    // through a signed 32-bit number.
    EXPECT_EQ(track.slotID, 4294967295u);
    ASSERT_EQ(track.clips.size(), 1u);
    // The lists here are indexed only after their size or presence was asserted, since a failed
    // ASSERT leaves the test before the access.
    const AAFParsedClip &clip = track.clips[0];
    ASSERT_TRUE(clip.gainAutomation->points);
    // The value 0.7079 is held as 7079 over 10000 and the time 0.5 as 500000 over 1000000. The
    // fraction is not reduced, as the dump of the written point further down also shows.
    EXPECT_EQ((*clip.gainAutomation->points)[0].value, AAFParsedRational(7079, 10000));
    EXPECT_EQ((*clip.gainAutomation->points)[0].time, AAFParsedRational(500000, 1000000));
    EXPECT_EQ(clip.absorbedComponents->at(0), (AAFParsedAbsorbedComponent{{0, 3}, 90, 10, std::nullopt}));
    EXPECT_EQ(track.fillerSegments->at(0), (AAFParsedFillerSegment{100, 20}));
    // 64 hex digits stand for the 32 bytes of a mob ID.
    EXPECT_EQ(doc.essences[0].sourceMobID->hex().size(), 64u);
    EXPECT_EQ(doc.documentToken, AAFDocumentToken("corvane-doc-1-a"));
    EXPECT_EQ(doc.diagnostics[0].detail.at("sector"), "12");
    EXPECT_EQ(doc.walkerErrors[0], (AAFParsedWalkerError{"cycle", "emitClip"}));
    EXPECT_EQ(doc.videoTracks[0].clips->at(0).speedMap->baseFrame, 10.5);

    // The written form is compared key by key because readers of the text may not notice a moved
    // field, while this test should.
    OrderedJSON written = encodeValue(doc);
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"schema_version",
                                                         "parser",
                                                         "parser_version",
                                                         "source_file",
                                                         "source_size_bytes",
                                                         "parse_status",
                                                         "parse_error_message",
                                                         "parse_duration_ms",
                                                         "composition",
                                                         "tracks",
                                                         "essences",
                                                         "markers",
                                                         "_walker_errors",
                                                         "document_token",
                                                         "identifications",
                                                         "video_tracks",
                                                         "linked_sources",
                                                         "header",
                                                         "compositions",
                                                         "_diagnostics"}));
    // A track writes its fillers before its crossfades.
    EXPECT_EQ(keysOf(written["tracks"][0]),
              (std::vector<std::string>{"number", "name", "format", "format_code", "edit_rate", "is_muted",
                                        "is_soloed", "gain", "pan", "clips", "filler_segments", "crossfades",
                                        "physical_track_number", "channel_count", "physical_slot_index",
                                        "slot_id"}));
    // The walk's numeric points come back in their exact form.
    EXPECT_EQ(written["tracks"][0]["clips"][0]["gain_automation"]["points"][0].dump(),
              R"({"time":{"num":500000,"den":1000000},"value":{"num":7079,"den":10000},)"
              R"("in_tangent":{"pos":-0.1,"val":0.0},"out_tangent":{"pos":0.1,"val":0.0}})");
    // Written once, read and written again: the same text.
    std::string once = written.dump();
    // Compares the second text with the first and not with the fixture, because the first write
    // may already change the form of a value, as it does for the gain points.
    EXPECT_EQ(encodeJSONText(decodeJSONText<AAFParsedDocument>(once)), once);
}

// Eleven keys go in and eighteen come out. The seven added ones are lists that default to empty,
// and the null error message and composition are written as null. The document token and the
// header have neither default nor null, so they stay out of the text.
TEST(AAFParsedDocument, MinimalDocumentWritesItsExplicitNulls) {
    AnyValue tree = AnyValue::fromJSON(
        R"({"schema_version":1,"parser":"corvane_native","parser_version":"0.2","source_file":"/a.aaf",)"
        R"("source_size_bytes":-1,"parse_status":"ok","parse_error_message":null,"parse_duration_ms":0.0,)"
        R"("composition":null,"tracks":[],"essences":[]})");
    AAFParsedDocument doc = decodeTree<AAFParsedDocument>(tree);
    EXPECT_FALSE(doc.composition);
    EXPECT_FALSE(doc.parseErrorMessage);
    EXPECT_TRUE(doc.markers.empty());
    EXPECT_EQ(
        encodeJSONText(doc),
        R"({"schema_version":1,"parser":"corvane_native","parser_version":"0.2","source_file":"/a.aaf",)"
        R"("source_size_bytes":-1,"parse_status":"ok","parse_error_message":null,"parse_duration_ms":0.0,)"
        R"("composition":null,"tracks":[],"essences":[],"markers":[],"_walker_errors":[],)"
        R"("identifications":[],"video_tracks":[],"linked_sources":[],"compositions":[],"_diagnostics":[]})");

    // The status is matched with its letter case, so capitals do not count as success.
    doc.parseStatus = "OK";
    EXPECT_FALSE(doc.isOK());
}

// Breaks one spot of a full document per case and expects decoding to fail as a whole, with no
// partial result. The path lists keys from the root and carries no list indexes. A missing key is
// reported at the path of the record that lacks it, as in tracks, clips for fade_in, while a value
// of the wrong kind has its own key at the end of the path.
TEST(AAFParsedDocument, ADeepFaultFailsTheWholeDocumentWithItsPath) {
    struct Case {
        const char *what;
        // Edits the tree in place, starting from the document's root dictionary.
        std::function<void(AnyDict &)> breakIt;
        std::vector<std::string> path;
        std::string message;
    };
    // Two rows mark the ends of the range. Without tracks the path is empty, because the root
    // itself lacks the key. The slot ID 1 shifted by 32 is 4294967296, one more than an unsigned
    // 32-bit field can hold, and must be refused, not wrapped to 0.
    const std::vector<Case> cases = {
        {"clip index as digits",
         [](AnyDict &d) { firstOf(firstOf(d, "tracks"), "clips").set("clip_index", AnyValue::text("1")); },
         {"tracks", "clips", "clip_index"},
         "DictionaryDecoder: cannot decode Int64 from String"},
        {"track without crossfades",
         [](AnyDict &d) { firstOf(d, "tracks").erase("crossfades"); },
         {"tracks"},
         "no value for key crossfades"},
        {"clip without fade in",
         [](AnyDict &d) { firstOf(firstOf(d, "tracks"), "clips").erase("fade_in"); },
         {"tracks", "clips"},
         "no value for key fade_in"},
        {"essence index as text",
         [](AnyDict &d) {
             // Each firstOf goes one level deeper: the track, its clip, then the clip's source
             // reference, which gives the four steps of the expected path.
             firstOf(firstOf(firstOf(d, "tracks"), "clips"), "source_references")
                 .set("essence_index", AnyValue::text("3"));
         },
         {"tracks", "clips", "source_references", "essence_index"},
         "DictionaryDecoder: cannot decode Int64 from String"},
        {"marker colour without b",
         [](AnyDict &d) { firstOf(d, "markers").find("color")->asDict()->erase("b"); },
         {"markers", "color"},
         "no value for key b"},
        {"composition without timecode",
         [](AnyDict &d) { d.find("composition")->asDict()->erase("timecode"); },
         {"composition"},
         "no value for key timecode"},
        {"essence without type",
         [](AnyDict &d) { firstOf(d, "essences").erase("type"); },
         {"essences"},
         "no value for key type"},
        {"source timecode without fps",
         [](AnyDict &d) { firstOf(d, "essences").find("source_timecode")->asDict()->erase("fps"); },
         {"essences", "source_timecode"},
         "no value for key fps"},
        {"header version without minor",
         [](AnyDict &d) { d.find("header")->asDict()->find("version")->asDict()->erase("minor"); },
         {"header", "version"},
         "no value for key minor"},
        {"diagnostic detail holding a number",
         [](AnyDict &d) {
             // Detail values must be texts. The fixture's "12" decodes, but the number 12 is not
             // turned into text.
             firstOf(d, "_diagnostics").find("detail")->asDict()->set("sector", AnyValue::integer(12));
         },
         {"_diagnostics", "detail", "sector"},
         "DictionaryDecoder: cannot decode String from Int64"},
        {"speed map without base frame",
         [](AnyDict &d) {
             firstOf(firstOf(d, "video_tracks"), "clips").find("speed_map")->asDict()->erase("base_frame");
         },
         {"video_tracks", "clips", "speed_map"},
         "no value for key base_frame"},
        {"tracks missing", [](AnyDict &d) { d.erase("tracks"); }, {}, "no value for key tracks"},
        {"slot id beyond 32 bits",
         [](AnyDict &d) { firstOf(d, "tracks").set("slot_id", AnyValue::integer(1ll << 32)); },
         {"tracks", "slot_id"},
         "DictionaryDecoder: cannot decode UInt32 from Int64"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, so that the damage of earlier rows cannot cause or hide this
        // row's error.
        AnyValue tree = documentTree();
        c.breakIt(root(tree));
        DictionaryDecodingError e = failure([&] { decodeTree<AAFParsedDocument>(tree); });
        EXPECT_EQ(e.codingPath(), c.path);
        EXPECT_EQ(e.debugDescription(), c.message);
    }
}

// An optional list has two states that must both survive a round trip: absent, which leaves the
// key out when written, and present but empty, which writes []. The test makes both kinds of
// change at several levels of one document, then checks them first in the records and then in the
// written form.
TEST(AAFParsedDocument, AbsentListsStayDistinctFromEmptyOnes) {
    AnyValue tree = documentTree();
    AnyDict &composition = *root(tree).find("composition")->asDict();
    composition.erase("user_comments");
    composition.set("edge_codes", AnyValue::list({}));
    // The timecode key itself is required, but an empty dictionary satisfies it, since each field
    // inside has a default.
    composition.set("timecode", AnyValue::dict({}));
    AnyDict &track = firstOf(root(tree), "tracks");
    track.erase("filler_segments");
    // Null is read like a missing key here, and the key is then left out when written, not written
    // as null.
    firstOf(track, "clips").set("_subclip_hops", AnyValue::null());
    firstOf(root(tree), "essences").set("user_comments", AnyValue::list({}));
    firstOf(root(tree), "video_tracks").erase("clips");

    AAFParsedDocument doc = decodeTree<AAFParsedDocument>(tree);
    EXPECT_FALSE(doc.composition->userComments);
    ASSERT_TRUE(doc.composition->edgeCodes);
    EXPECT_TRUE(doc.composition->edgeCodes->empty());
    EXPECT_FALSE(doc.composition->timecode.present);
    // The unknown rate is 0 over 1, as the dump below shows, so its denominator is not zero.
    EXPECT_EQ(doc.composition->timecode.editRate, AAFParsedRational::unknown);
    EXPECT_FALSE(doc.tracks[0].fillerSegments);
    EXPECT_FALSE(doc.tracks[0].clips[0].subclipHops);
    // The clip count is a field of its own and is not derived from the list, so it stays 1 after
    // the list has been erased.
    EXPECT_EQ(doc.videoTracks[0].clipCount, 1);
    EXPECT_FALSE(doc.videoTracks[0].clips);

    OrderedJSON written = encodeValue(doc);
    EXPECT_FALSE(written["composition"].contains("user_comments"));
    EXPECT_EQ(written["composition"]["edge_codes"].dump(), "[]");
    EXPECT_EQ(
        written["composition"]["timecode"].dump(),
        R"({"present":false,"start_edit_units":0,"fps":0,"is_drop_frame":false,"edit_rate":{"num":0,"den":1}})");
    EXPECT_FALSE(written["tracks"][0].contains("filler_segments"));
    EXPECT_FALSE(written["tracks"][0]["clips"][0].contains("_subclip_hops"));
    EXPECT_EQ(written["essences"][0]["user_comments"].dump(), "[]");
    EXPECT_FALSE(written["video_tracks"][0].contains("clips"));
}

// Both texts hold the same pairs in a different order. Detail is therefore compared by content,
// not as a sequence.
TEST(AAFParsedDiagnosticCoding, EqualityIgnoresDetailOrder) {
    AAFParsedDiagnostic a = decodeJSONText<AAFParsedDiagnostic>(
        R"({"code":"c","layer":"l","at":"","message":"m","detail":{"x":"1","y":"2"}})");
    AAFParsedDiagnostic b = decodeJSONText<AAFParsedDiagnostic>(
        R"({"code":"c","layer":"l","at":"","message":"m","detail":{"y":"2","x":"1"}})");
    EXPECT_EQ(a, b);
    // Equality ignores the order, so the hash must ignore it too; otherwise equal diagnostics
    // could be kept twice in a hashed container.
    EXPECT_EQ(std::hash<AAFParsedDiagnostic>()(a), std::hash<AAFParsedDiagnostic>()(b));
    // Changing a single value makes the two differ, which shows that detail does take part in the
    // comparison.
    b.detail["y"] = "3";
    EXPECT_NE(a, b);
    EXPECT_EQ(encodeJSONText(a),
              R"({"code":"c","layer":"l","at":"","message":"m","detail":{"x":"1","y":"2"}})");
    // The detail key must be there, but it may hold no entries.
    EXPECT_NO_THROW(
        decodeJSONText<AAFParsedDiagnostic>(R"({"code":"c","layer":"l","at":"","message":"m","detail":{}})"));
}

// Checks the step from exact fractions to the floating-point points that the integration works on,
// and the step from the raw interpolation name to the envelope's own enum.
TEST(AAFParsedSpeedMap, EnvelopePointsAndInterpolation) {
    auto map = [](const std::string &json) { return decodeJSONText<AAFParsedSpeedMap>(json); };
    auto points = map(R"({"base_frame":0,"points":[{"time":{"num":0,"den":0},"value":{"num":1,"den":1}},)"
                      R"({"time":{"num":10,"den":1},"value":{"num":2,"den":1}}]})")
                      .envelopePoints();
    // The first point has the time 0 over 0, which has no value, so it is dropped. The second one
    // is still converted.
    ASSERT_EQ(points.size(), 1u);
    // 10/1 and 2/1 become 10 and 2, and absent tangents become zeros.
    EXPECT_EQ(points[0], (AAFEnvelopePoint{10, 2, 0, 0, 0, 0}));

    // The value 1/2 becomes 0.5. The incoming tangent fills the third and fourth members, and the
    // absent outgoing tangent leaves the last two at zero.
    points = map(R"({"base_frame":0,"points":[{"time":{"num":3,"den":1},"value":{"num":1,"den":2},)"
                 R"("in_tangent":{"pos":0.5,"val":0.25}}]})")
                 .envelopePoints();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], (AAFEnvelopePoint{3, 0.5, 0.5, 0.25, 0, 0}));

    // An empty point decodes to 0/1 and 0/1 and writes both back.
    EXPECT_EQ(encodeJSONText(decodeJSONText<AAFParsedSpeedMapPoint>("{}")),
              R"({"time":{"num":0,"den":1},"value":{"num":0,"den":1}})");

    // The raw name must match exactly. BezierLinear maps to linear despite its first half, the
    // lower-case linear is not recognised, and a missing name gives no interpolation.
    const std::vector<std::pair<const char *, std::optional<AAFEnvelopeInterpolation>>> names = {
        {R"({"base_frame":0,"points":[]})", std::nullopt},
        {R"({"interpolation_raw_name":"BezierLinear","base_frame":0,"points":[]})",
         AAFEnvelopeInterpolation::linear},
        {R"({"interpolation_raw_name":"linear","base_frame":0,"points":[]})", std::nullopt},
        {R"({"interpolation_raw_name":"CubicInterp","base_frame":0,"points":[]})",
         AAFEnvelopeInterpolation::cubic},
    };
    for (const auto &[json, expected] : names)
        EXPECT_EQ(map(json).envelopeInterpolation(), expected) << json;
}

// At a steady speed of 1 from base frame 100 the offset at frame t is 100 + t, so frame 4 gives
// 104.
TEST(AAFParsedSpeedMap, OffsetMapGoesThroughTheBoundedIntegration) {
    const std::string steady = R"({"interpolation_raw_name":"LinearInterp","base_frame":100,"points":[)"
                               R"({"time":{"num":0,"den":1},"value":{"num":1,"den":1}},)"
                               R"({"time":{"num":10,"den":1},"value":{"num":1,"den":1}}]})";
    AAFParsedSpeedMap map = decodeJSONText<AAFParsedSpeedMap>(steady);
    // The same range is asked for again at the end of the test without an interpolation name; its
    // success here shows that the name alone makes the difference there.
    auto entries = map.offsetMap(0, 4);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 9u); // every half frame from 0 to 4
    EXPECT_EQ(entries->front().offset, 100.0);
    EXPECT_NEAR(entries->back().offset, 104.0, 1e-9);

    // Ranges that would need unbounded memory or overflow give no map.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // The points and the interpolation are unchanged from the call that succeeded, so the range is
    // what gets refused.
    EXPECT_FALSE(map.offsetMap(0, max - 1));
    EXPECT_FALSE(map.offsetMap(min, 10));
    EXPECT_FALSE(map.offsetMap(min, max));
    EXPECT_FALSE(map.offsetMap(0, AAFOffsetMap::maxSpanFrames * 2));

    // Without an interpolation the points are never looked at.
    AAFParsedSpeedMap unnamed = map;
    // Works on a copy, so the points and the base frame stay those of the map that did integrate.
    unnamed.interpolationRawName.reset();
    EXPECT_FALSE(unnamed.offsetMap(0, 4));
}
