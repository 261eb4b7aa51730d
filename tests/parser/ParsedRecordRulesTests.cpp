// Every record family of the parsed document against its table: for each
// key, what a missing key, the null marker and a value of the wrong kind do,
// checked through decoding and encoding again.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "support/ParsedDocumentFixtures.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// How a record treats one key: "R" required; "O" optional (absent, and left
// out when written); "N" optional but written as null; otherwise the JSON of
// the default that a missing or null value reads as (and is written back).
struct Rule {
    // The key as it stands in the tree. It is also part of the trace message, which names the
    // record and the key on failure.
    const char *key;
    // A default is compared with the dumped text character by character, so it has to be compact
    // JSON with its keys in written order.
    std::string rule;
};

// Changes one key at a time in a base record that is known to decode. Each key goes through three
// variants: erased, set to null, and set to a value of another kind. The base should hold a real
// value for each key: a null at a text key would be replaced by the text "x", which that key
// accepts, and the expected error would not come.
template <class T> void checkRules(const std::string &baseJSON, const std::vector<Rule> &rules) {
    // Stays constant; each variant works on a copy, so changes do not add up from one key to the
    // next.
    const AnyValue base = AnyValue::fromJSON(baseJSON);
    // If the unchanged base did not decode, the errors expected below would prove nothing. A
    // failed ASSERT returns from this function only, so later checkRules calls in the same test
    // still run.
    ASSERT_NO_THROW(decodeTree<T>(base)) << baseJSON;
    // Every key of the base is in the table and the other way round.
    ASSERT_EQ(base.asDict()->size(), rules.size()) << codingName<T>();
    // The sizes are equal and each rule's key is looked up in the base, so a key left out of the
    // table is noticed as long as the table names no key twice.
    for (const Rule &r : rules) {
        SCOPED_TRACE(codingName<T>() + "." + r.key);
        const AnyValue *original = base.asDict()->find(r.key);
        ASSERT_TRUE(original) << "base lacks the key";
        // A text where the table wants anything else, a number where it wants text.
        AnyValue wrong = original->asText() ? AnyValue::integer(1) : AnyValue::text("x");
        // Variant 0 is the missing key, 1 the null marker and 2 the wrong kind.
        for (int variant = 0; variant < 3; ++variant) {
            AnyValue tree = base;
            if (variant == 0)
                tree.asDict()->erase(r.key);
            else if (variant == 1)
                tree.asDict()->set(r.key, AnyValue::null());
            else
                tree.asDict()->set(r.key, wrong);
            // A wrong kind must throw under any rule, so an optional or defaulted key does not
            // swallow bad data. A required key must throw for missing and null as well.
            if (variant == 2 || r.rule == "R") {
                EXPECT_THROW(decodeTree<T>(tree), DictionaryDecodingError) << "variant " << variant;
                // There is no value to encode after an expected error.
                continue;
            }
            // From here on the key is missing or null and its rule is not "R". Both variants have
            // to give the same written result, which is why the checks below do not tell them
            // apart.
            T value = decodeTree<T>(tree);
            OrderedJSON written = encodeValue(value);
            // The presence of the key is tested before its value is read, because indexing a
            // missing key of a non-constant JSON object would add it as null, and an "N" key that
            // was never written would pass. For defaults, "(missing)" matches no rule in the
            // tables and makes the failure message readable.
            if (r.rule == "O")
                EXPECT_FALSE(written.contains(r.key)) << "variant " << variant;
            else if (r.rule == "N")
                EXPECT_TRUE(written.contains(r.key) && written[r.key].is_null()) << "variant " << variant;
            else
                EXPECT_EQ(written.contains(r.key) ? written[r.key].dump() : "(missing)", r.rule)
                    << "variant " << variant;
        }
    }
    // Unknown keys are ignored, and the base reads back as it was written.
    AnyValue extra = base;
    // The added key is absent from the tables, so it stands for a field that these records do not
    // know.
    extra.asDict()->set("not_a_key", AnyValue::text("x"));
    // Compares encoded texts, so a record type needs no equality of its own to be checked here.
    EXPECT_EQ(encodeJSONText(decodeTree<T>(extra)), encodeJSONText(decodeTree<T>(base)));
    // The first write settles the form of the text. Reading it and writing it again must then
    // change nothing, whatever spacing or number form the base had.
    const std::string once = encodeJSONText(decodeTree<T>(base));
    EXPECT_EQ(encodeJSONText(decodeJSONText<T>(once)), once);
}

// The rate 0 over 1 that a missing or null rate reads as, spelled exactly as it is dumped. It
// serves as the rule for several records, so a change to that default has to be made here too.
const std::string kUnknownRate = R"({"num":0,"den":1})";

} // namespace

// The small records that others contain. Rules that hold here apply wherever they are nested,
// since a fault in an inner record fails the outer one as well.
TEST(ParsedRecordRules, ValuesAndEnvelopes) {
    // Neither half has a default: a fraction without a denominator is an error, not a whole
    // number. The 0 over 1 default belongs to the records that hold a rate, and applies when the
    // whole fraction is missing.
    checkRules<AAFParsedRational>(R"({"num":1,"den":2})", {{"num", "R"}, {"den", "R"}});
    // Both forms of the ID are required, so neither is worked out from the other when it is
    // missing.
    checkRules<AAFParsedMobID>(kMobID, {{"raw", "R"}, {"hex", "R"}});
    // The whole number 2 is accepted for a field that otherwise holds fractions such as 0.25, so
    // the numeric kind need not match exactly.
    checkRules<AAFParsedTangent>(R"({"pos":1.5,"val":2})", {{"pos", "R"}, {"val", "R"}});
    // Only present and kind are required, so an envelope that says present false and kind none is
    // complete. Clips rely on this for fades they do not have.
    checkRules<AAFParsedFadeEnvelope>(kFadeIn, {{"present", "R"},
                                                {"kind", "R"},
                                                {"raw_flags", "O"},
                                                {"interpolation", "O"},
                                                {"interpolation_raw_name", "O"},
                                                {"duration_edit_units", "O"},
                                                {"cut_point_edit_units", "O"},
                                                {"curve_type", "O"},
                                                {"previous_clip_index", "O"},
                                                {"next_clip_index", "O"},
                                                {"timeline_start_edit_units", "O"},
                                                {"points", "O"},
                                                {"points_2", "O"}});
    // Follows the same pattern as the fade: two required keys that say whether and what, and
    // optional keys for the data.
    checkRules<AAFParsedGainEnvelope>(kGainAutomation, {{"present", "R"},
                                                        {"kind", "R"},
                                                        {"raw_flags", "O"},
                                                        {"interpolation", "O"},
                                                        {"interpolation_raw_name", "O"},
                                                        {"constant_value", "O"},
                                                        {"constant_value_rational", "O"},
                                                        {"points", "O"}});
}

// Timeline records, from the innermost outwards. Positions, lengths and clip indexes have no
// defaults, because a value made up for them would put material in the wrong place without an
// error.
TEST(ParsedRecordRules, TracksAndClips) {
    // A missing or null essence index reads as -1 and is written back as -1, so the key appears in
    // the output even if the input lacked it. The slot IDs next to it get no such default.
    checkRules<AAFParsedSourceReference>(kSourceReference, {{"essence_index", "-1"},
                                                            {"channel", "R"},
                                                            {"source_mob_id", "O"},
                                                            {"master_mob_id", "O"},
                                                            {"source_mob_slot_id", "R"},
                                                            {"master_mob_slot_id", "R"},
                                                            {"slot_edit_rate", "O"},
                                                            {"slot_origin_edit_units", "R"}});
    // The references are required even though the operation name is not, so a writer without any
    // must still give a list.
    checkRules<AAFParsedRenderedEffect>(
        kRenderedEffect,
        {{"operation_name", "O"}, {"source_start_edit_units", "R"}, {"source_references", "R"}});
    // A damaged entry is not skipped: without its path, start or length the record does not
    // decode.
    checkRules<AAFParsedAbsorbedComponent>(
        kAbsorbed,
        {{"component_path", "R"}, {"timeline_start_edit_units", "R"}, {"timeline_duration_edit_units", "R"}});
    checkRules<AAFParsedFillerSegment>(kFiller, {{"start_edit_units", "R"}, {"duration_edit_units", "R"}});
    // The fade is a full envelope record, so the rules for its own keys apply inside it.
    checkRules<AAFParsedCrossfade>(kCrossfade,
                                   {{"previous_clip_index", "R"}, {"next_clip_index", "R"}, {"fade", "R"}});
    // The four envelopes are required. A clip without a fade has to say so with an envelope marked
    // as not present, which keeps "no fade" apart from "forgotten key". Of the keys that start
    // with an underscore none is required.
    checkRules<AAFParsedClip>(clipJSON(), {{"clip_index", "R"},
                                           {"name", "O"},
                                           {"timeline_start_edit_units", "R"},
                                           {"timeline_duration_edit_units", "R"},
                                           {"source_start_edit_units", "R"},
                                           {"channel_count", "R"},
                                           {"is_muted", "R"},
                                           {"static_gain", "R"},
                                           {"gain_automation", "R"},
                                           {"fade_in", "R"},
                                           {"fade_out", "R"},
                                           {"source_references", "R"},
                                           {"_subclip_hops", "O"},
                                           {"_walk_op", "O"},
                                           {"rendered_effect", "O"},
                                           {"component_path", "O"},
                                           {"_absorbed_components", "O"}});
    // Three keys have defaults: the edit rate 0 over 1, one channel, and -1 for the physical slot
    // index. They are written even when the input lacked them, so a track can come out with more
    // keys than it went in with.
    checkRules<AAFParsedTrack>(trackJSON(), {{"number", "R"},
                                             {"name", "O"},
                                             {"format", "R"},
                                             {"format_code", "R"},
                                             {"edit_rate", kUnknownRate},
                                             {"is_muted", "R"},
                                             {"is_soloed", "R"},
                                             {"gain", "R"},
                                             {"pan", "R"},
                                             {"clips", "R"},
                                             {"crossfades", "R"},
                                             {"filler_segments", "O"},
                                             {"physical_track_number", "O"},
                                             {"channel_count", "1"},
                                             {"physical_slot_index", "-1"},
                                             {"slot_id", "O"}});
}

// The walk writes a clip with literal keys in reading order, and such fields
// are read inline when their value needs no decoding; the same tree with
// copied keys is read the general way. For values of every kind the two must
// give the same clip or the same failure.
TEST(ParsedRecordRules, InlineReadsAgreeWithTheGeneralWay) {
    // Builds a new clip per call, so that a change made for one row does not reach the next. The
    // order of the set calls matters: it is the reading order that the inline path expects, and
    // reordering them could leave that path untested without any failure.
    auto walkClip = [] {
        AnyDict none;
        none.set("present", AnyValue::boolean(false));
        none.set("kind", AnyValue::text("none"));
        // One shared dictionary serves all four envelope keys below, so the same value is read
        // under four different names.
        const AnyValue noneEnvelope = AnyValue::sharedDict(std::move(none));
        AnyDict r;
        r.set("clip_index", AnyValue::integer(3));
        r.set("name", AnyValue::null());
        r.set("timeline_start_edit_units", AnyValue::integer(10));
        r.set("timeline_duration_edit_units", AnyValue::integer(20));
        r.set("source_start_edit_units", AnyValue::integer(0));
        r.set("channel_count", AnyValue::integer(1));
        r.set("is_muted", AnyValue::boolean(false));
        r.set("static_gain", noneEnvelope);
        r.set("gain_automation", noneEnvelope);
        r.set("fade_in", noneEnvelope);
        r.set("fade_out", noneEnvelope);
        r.set("source_references", AnyValue::list({}));
        // The optional keys after this one are left out, so the rows below that set _walk_op and
        // component_path add a key, while the others replace a value.
        r.set("_subclip_hops", AnyValue::null());
        return r;
    };
    // Turns success and failure into one text, so that a single comparison covers both. The prefix
    // keeps an error from being taken for a clip's JSON, and including the message means that the
    // two ways must fail for the same reason. Other exception types are not caught and fail the
    // test.
    auto outcome = [](const AnyDict &clip) {
        try {
            return encodeJSONText(decodeTree<AAFParsedClip>(AnyValue::dict(clip)));
        } catch (const DictionaryDecodingError &e) {
            return std::string("error: ") + e.what();
        }
    };
    // Marked as present but without any data, which the envelope rules allow. It must not be taken
    // for the envelope that says none.
    AnyDict present;
    present.set("present", AnyValue::boolean(true));
    present.set("kind", AnyValue::text("constant"));
    // Holds the same pairs as the shared envelope but with kind first, so a reader that expects
    // present first has to cope with the other order.
    AnyDict noneOutOfOrder;
    noneOutOfOrder.set("kind", AnyValue::text("none"));
    noneOutOfOrder.set("present", AnyValue::boolean(false));
    // Each row replaces or adds one value. For the clip index the rows try a fraction, 2.75, then
    // the largest unsigned 64-bit number, 18446744073709551615, which no signed 64-bit field can
    // hold, then a narrower integer and null. The remaining rows mix values that fit with values
    // of a wrong kind. The test does not say which of them fail, only that both ways agree.
    const std::vector<std::pair<std::string, AnyValue>> changes = {
        {"", AnyValue::null()}, // the clip as written
        {"clip_index", AnyValue::number(2.75)},
        {"clip_index", AnyValue::uint64(~std::uint64_t{0})},
        {"clip_index", AnyValue::int32(-4)},
        {"clip_index", AnyValue::null()},
        {"channel_count", AnyValue::text("1")},
        {"is_muted", AnyValue::integer(1)},
        {"is_muted", AnyValue::null()},
        {"static_gain", AnyValue::dict(present)},
        {"gain_automation", AnyValue::dict(noneOutOfOrder)},
        {"fade_in", AnyValue::text("none")},
        {"fade_out", AnyValue::null()},
        {"_subclip_hops", AnyValue::list({AnyValue::text("hop")})},
        {"_subclip_hops", AnyValue::integer(1)},
        {"_walk_op", AnyValue::text("op")},
        {"component_path", AnyValue::list({AnyValue::integer(1), AnyValue::integer(2)})},
    };
    for (const auto &[key, value] : changes) {
        SCOPED_TRACE(key);
        // Both dictionaries come from the same clip, and the change is applied before copying, so
        // it is in both of them.
        AnyDict literal = walkClip();
        if (!key.empty())
            literal.set(key, value); // a key already held keeps its literal
        AnyDict copied;
        // The temporary string gives each key storage of its own. Order and values stay as they
        // are, which leaves the origin of the keys as the only difference between the two clips.
        for (std::size_t i = 0; i < literal.size(); ++i)
            copied.set(std::string(literal.keyAt(i)), literal.valueAt(i));
        EXPECT_EQ(outcome(literal), outcome(copied));
    }
}

// Source material and the facts about the file. Names, paths and IDs are mostly optional here,
// since a record is still of use without them.
TEST(ParsedRecordRules, EssencesHeaderAndDiagnostics) {
    // The numeric facts about the sound are required, but the exact sample rate falls back to 0
    // over 1. An essence may therefore have a rate in hertz while its fraction is unknown, and
    // code that divides by the fraction has to expect a zero numerator.
    checkRules<AAFParsedEssence>(essenceJSON(), {{"index", "R"},
                                                 {"name", "O"},
                                                 {"unique_name", "O"},
                                                 {"original_file_path", "O"},
                                                 {"usable_file_path", "O"},
                                                 {"is_embedded", "R"},
                                                 {"type", "R"},
                                                 {"source_mob_id", "O"},
                                                 {"master_mob_id", "O"},
                                                 {"sample_rate_hz", "R"},
                                                 {"sample_rate_rational", kUnknownRate},
                                                 {"sample_size_bits", "R"},
                                                 {"channel_count", "R"},
                                                 {"length_samples_per_channel", "R"},
                                                 {"source_mob_slot_id", "R"},
                                                 {"master_mob_slot_id", "R"},
                                                 {"source_mob_slot_edit_rate", "O"},
                                                 {"source_mob_slot_origin_edit_units", "R"},
                                                 {"source_origin_samples", "O"},
                                                 {"is_float", "O"},
                                                 {"has_bext", "O"},
                                                 {"user_comments", "O"},
                                                 {"source_timecode", "O"},
                                                 {"physical_source", "O"}});
    // Unlike the composition's timecode, which has a default for each field, this one is optional
    // as a whole in the essence but strict inside: once given, it needs its start, fps, drop-frame
    // flag and offset.
    checkRules<AAFParsedSourceTimecode>(kSourceTimecode, {{"start_edit_units", "R"},
                                                          {"fps", "R"},
                                                          {"is_drop_frame", "R"},
                                                          {"edit_rate", "O"},
                                                          {"source_offset_edit_units", "R"}});
    // No key is required by itself, and one that is missing is left out again when written, so the
    // output does not claim a fact that was not there.
    checkRules<AAFParsedPhysicalSource>(kPhysicalSource,
                                        {{"mob_id", "O"}, {"name", "O"}, {"descriptor", "O"}});
    checkRules<AAFParsedLinkedVideo>(kLinkedVideo, {{"stored_width", "O"},
                                                    {"stored_height", "O"},
                                                    {"image_aspect_ratio", "O"},
                                                    {"frame_layout", "O"},
                                                    {"compression", "O"},
                                                    {"frame_rate", "O"}});
    // The kind is the one key that must be given; it tells what the entry is when the details are
    // missing.
    checkRules<AAFParsedLinkedSource>(linkedSourceJSON(), {{"source_mob_id", "O"},
                                                           {"name", "O"},
                                                           {"kind", "R"},
                                                           {"path", "O"},
                                                           {"container", "O"},
                                                           {"sample_rate_hz", "O"},
                                                           {"sample_size_bits", "O"},
                                                           {"channel_count", "O"},
                                                           {"video", "O"}});
    // Both versions may be missing, but a version that is given is read by the strict rules of the
    // next record. A version without its minor number therefore fails the whole document instead
    // of being dropped.
    checkRules<AAFParsedHeaderInfo>(kHeader, {{"last_modified", "O"},
                                              {"version", "O"},
                                              {"object_model_version", "O"},
                                              {"operational_pattern", "O"}});
    checkRules<AAFParsedHeaderVersion>(R"({"major":1,"minor":2})", {{"major", "R"}, {"minor", "R"}});
    // Each of these is optional, so an incomplete identification does not cost the reader the
    // document.
    checkRules<AAFParsedIdentification>(kIdentification, {{"company_name", "O"},
                                                          {"product_name", "O"},
                                                          {"product_version_string", "O"},
                                                          {"platform", "O"},
                                                          {"date", "O"},
                                                          {"product_id", "O"},
                                                          {"generation_auid", "O"}});
    checkRules<AAFParsedUserComment>(kUserComment, {{"name", "O"}, {"value", "O"}});
    // A diagnostic has no optional keys, so its writer must give a detail dictionary even when
    // there is nothing to put in it.
    checkRules<AAFParsedDiagnostic>(
        kDiagnostic, {{"code", "R"}, {"layer", "R"}, {"at", "R"}, {"message", "R"}, {"detail", "R"}});
}

// The picture tracks, the composition and the markers. Here the same idea can follow different
// rules in different records, so check the table of the record itself before relying on a default.
TEST(ParsedRecordRules, VideoAndComposition) {
    // An empty point is valid and reads as time 0 over 1 and value 0 over 1. These are usable
    // numbers, unlike a fraction with a zero denominator, which is dropped on conversion to
    // envelope points.
    checkRules<AAFParsedSpeedMapPoint>(
        kSpeedPoint,
        {{"time", kUnknownRate}, {"value", kUnknownRate}, {"in_tangent", "O"}, {"out_tangent", "O"}});
    // The interpolation name may be missing and the record still decodes, but such a map then
    // gives no offset map. The base frame has no default, since each offset is counted from it.
    checkRules<AAFParsedSpeedMap>(speedMapJSON(),
                                  {{"interpolation_raw_name", "O"}, {"base_frame", "R"}, {"points", "R"}});
    checkRules<AAFParsedVideoClip>(videoClipJSON(), {{"layer", "R"},
                                                     {"name", "O"},
                                                     {"timeline_start_edit_units", "R"},
                                                     {"length_edit_units", "R"},
                                                     {"source_start_edit_units", "R"},
                                                     {"mob_id", "O"},
                                                     {"slot_id", "R"},
                                                     {"operation_raw_name", "O"},
                                                     {"speed_ratio", "O"},
                                                     {"speed_map", "O"},
                                                     {"transition_in_edit_units", "O"},
                                                     {"transition_out_edit_units", "O"},
                                                     {"is_muted", "O"},
                                                     {"file_mob_id", "O"}});
    // The count is required and the list is optional, so a track can state how many clips it has
    // without listing them. A reader must not use the count as the size of the list.
    checkRules<AAFParsedVideoTrack>(videoTrackJSON(), {{"number", "R"},
                                                       {"slot_id", "R"},
                                                       {"physical_slot_index", "R"},
                                                       {"name", "O"},
                                                       {"kind", "R"},
                                                       {"length_edit_units", "R"},
                                                       {"edit_rate", "O"},
                                                       {"clip_count", "R"},
                                                       {"clips", "O"}});
    // Each field has a default, so an empty dictionary decodes to a timecode that is not present,
    // with an fps of 0. Check present before dividing by fps.
    checkRules<AAFParsedTimecode>(kTimecode, {{"present", "false"},
                                              {"start_edit_units", "0"},
                                              {"fps", "0"},
                                              {"is_drop_frame", "false"},
                                              {"edit_rate", kUnknownRate}});
    // The slot, start and length are required; the edit rate is optional and has no 0 over 1
    // default, so a missing rate stays missing when written.
    checkRules<AAFParsedEdgeCode>(kEdgeCode, {{"slot_id", "R"},
                                              {"edit_rate", "O"},
                                              {"start_edit_units", "R"},
                                              {"film_kind", "O"},
                                              {"code_format", "O"},
                                              {"header", "O"},
                                              {"length_edit_units", "R"}});
    // The start and length rates fall back to 0 over 1, while the timeline rate and the exact
    // sample rate are left out when missing. The timecode is required as a key although nothing
    // inside it is, so a composition without one must still carry a dictionary there.
    checkRules<AAFParsedComposition>(compositionJSON(), {{"name", "\"\""},
                                                         {"start_edit_units", "R"},
                                                         {"start_edit_rate", kUnknownRate},
                                                         {"length_edit_units", "R"},
                                                         {"length_edit_rate", kUnknownRate},
                                                         {"dominant_sample_rate_hz", "R"},
                                                         {"dominant_sample_rate_rational", "O"},
                                                         {"dominant_sample_size_bits", "R"},
                                                         {"timecode", "R"},
                                                         {"timeline_edit_rate", "O"},
                                                         {"user_comments", "O"},
                                                         {"edge_codes", "O"}});
    // The name is left out here when missing, whereas the composition record above writes a
    // default for it.
    checkRules<AAFParsedCompositionInfo>(
        kCompositionInfo,
        {{"name", "O"}, {"mob_id", "O"}, {"usage_code", "O"}, {"slot_count", "R"}, {"is_topmost", "R"}});
    // A colour needs all three parts. The marker's colour is optional as a whole, but one that
    // lacks a part fails the marker and with it the document.
    checkRules<AAFParsedMarkerColor>(R"({"r":1,"g":2,"b":3})", {{"r", "R"}, {"g", "R"}, {"b", "R"}});
    checkRules<AAFParsedMarker>(kMarker, {{"position_edit_units", "R"},
                                          {"edit_rate", "O"},
                                          {"comment", "O"},
                                          {"user", "O"},
                                          {"track", "O"},
                                          {"color", "O"}});
}

// The top level uses each of the four rules. The error message and the composition are the "N"
// keys, written as null so that their absence is visible. Tracks and essences must be given even
// when empty, while the other lists read as empty when missing or null and are written as []. The
// token and the header are simply left out.
TEST(ParsedRecordRules, Document) {
    checkRules<AAFParsedDocument>(documentJSON(), {{"schema_version", "R"},
                                                   {"parser", "R"},
                                                   {"parser_version", "R"},
                                                   {"source_file", "R"},
                                                   {"source_size_bytes", "R"},
                                                   {"parse_status", "R"},
                                                   {"parse_error_message", "N"},
                                                   {"parse_duration_ms", "R"},
                                                   {"composition", "N"},
                                                   {"tracks", "R"},
                                                   {"essences", "R"},
                                                   {"markers", "[]"},
                                                   {"_walker_errors", "[]"},
                                                   {"document_token", "O"},
                                                   {"identifications", "[]"},
                                                   {"video_tracks", "[]"},
                                                   {"linked_sources", "[]"},
                                                   {"header", "O"},
                                                   {"compositions", "[]"},
                                                   {"_diagnostics", "[]"}});
}
