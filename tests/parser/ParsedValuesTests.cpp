// The small records of the parsed document: rationals (and their
// approximation of a number), material identifiers, walk errors, tangents and
// control points with their two ways of being read.
#include "Corvane/parser/document/AAFParsedEnvelopeHolder.h"
#include "Corvane/parser/document/AAFParsedEnvelopes.h"
#include "Corvane/parser/document/AAFParsedIndexPath.h"
#include "Corvane/parser/document/AAFParsedOptionalHolder.h"
#include "Corvane/parser/document/AAFParsedTracks.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace corvane;
using velloc::test::requireError;

namespace {

// Runs f and hands back the decoding error it throws, so a single expression can go on to check
// that error's text, kind or coding path.
template <class F> DictionaryDecodingError failure(F f) {
    return requireError<DictionaryDecodingError>(f);
}

// Prints the two stored integers without reducing them, so 1/2 and 500000/1000000 stay different
// texts. The tables below depend on this to pin the chosen denominator as well as the ratio.
std::string text(const AAFParsedRational &r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

} // namespace

// The expected denominator is the largest power of ten, from 1000000 down to 1, whose scaled and
// rounded numerator stays within 32 bits. 2147.0 fits at 1000000 as 2147000000, while 2148.0 would
// need 2148000000, above 2147483647, and so drops to 100000.
TEST(AAFParsedRational, ApproximatesNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    // The rows sit on the edges. 214748364.6 times 10 is 2147483646 and is kept, but 214748364.7
    // times 10 reaches 2147483647 itself and already moves on to denominator 1, giving 214748365.
    // At denominator 1 a number out of range is clamped to the nearest 32-bit limit. NaN and the
    // infinities give 0/1, whereas a true zero gives 0/1000000. Halves round away from zero:
    // -0.0000005 scales to -0.5 and becomes -1.
    const std::vector<std::pair<double, std::string>> cases = {
        {2147.0, "2147000000/1000000"},
        {2148.0, "214800000/100000"},
        {214748364.6, "2147483646/10"},
        {214748364.7, "214748365/1"},
        {2147483647.5, "2147483647/1"},
        {-3000000000.0, "-2147483648/1"},
        {std::nan(""), "0/1"},
        {inf, "0/1"},
        {-inf, "0/1"},
        {0.25, "250000/1000000"},
        {-0.0000005, "-1/1000000"},
        {0.0000015, "2/1000000"},
        {0.5, "500000/1000000"},
        {1.0, "1000000/1000000"},
        {0.0, "0/1000000"},
        {-0.0, "0/1000000"},
    };
    for (const auto &[x, expected] : cases)
        EXPECT_EQ(text(AAFParsedRational::approximating(x)), expected) << x;
}

TEST(AAFParsedRational, ExactValuesAndTheirCoding) {
    // Equality compares the two fields, not the ratio, so code that wants 1/2 to match 2/4 has to
    // reduce them first.
    EXPECT_NE(AAFParsedRational(1, 2), AAFParsedRational(2, 4));
    // The unknown value is 0/1, which is also what approximating NaN or an infinity gives. An
    // approximated zero is 0/1000000 and therefore doesn't compare equal to unknown.
    EXPECT_EQ(AAFParsedRational(0, 1), AAFParsedRational::unknown);
    EXPECT_EQ(std::hash<AAFParsedRational>()({3, 7}), std::hash<AAFParsedRational>()({3, 7}));

    EXPECT_EQ(decodeJSONText<AAFParsedRational>(R"({"num":25,"den":1})"), AAFParsedRational(25, 1));
    // A zero denominator is read as it stands and a key the record doesn't know is ignored;
    // neither is an error.
    EXPECT_EQ(decodeJSONText<AAFParsedRational>(R"({"num":1,"den":0,"extra":true})"),
              AAFParsedRational(1, 0));
    EXPECT_EQ(failure([] { decodeJSONText<AAFParsedRational>(R"({"num":25})"); }).debugDescription(),
              "no value for key den");
    EXPECT_EQ(failure([] { decodeJSONText<AAFParsedRational>("25"); }).debugDescription(),
              "DictionaryDecoder: cannot decode Dictionary from Int64");
    // 2147483648 is one more than a signed 32-bit integer holds. It must fail as a type mismatch
    // instead of wrapping to a negative numerator.
    EXPECT_EQ(failure([] { decodeJSONText<AAFParsedRational>(R"({"num":2147483648,"den":1})"); }).kind(),
              DictionaryDecodingError::Kind::typeMismatch);
    // The sign and the zero denominator are written back untouched, with no normalising on the way
    // out.
    EXPECT_EQ(encodeJSONText(AAFParsedRational(-3, 0)), R"({"num":-3,"den":0})");
}

TEST(AAFParsedMobIDAndWalkerError, KeysAndRequiredFields) {
    // The keys arrive with hex first and are written with raw first: output order is fixed by the
    // record, not by the input.
    AAFParsedMobID id = decodeJSONText<AAFParsedMobID>(R"({"hex":"ab","raw":"urn:smpte:umid:x"})");
    EXPECT_EQ(encodeJSONText(id), R"({"raw":"urn:smpte:umid:x","hex":"ab"})");
    EXPECT_EQ(failure([] { decodeJSONText<AAFParsedMobID>(R"({"raw":"r"})"); }).debugDescription(),
              "no value for key hex");
    // A null in a required field fails with a message of its own, distinct from the one for a
    // missing key.
    EXPECT_EQ(failure([] { decodeJSONText<AAFParsedMobID>(R"({"raw":"r","hex":null})"); }).debugDescription(),
              "null for key hex");

    AAFParsedWalkerError w{"no sequence", "compositions"};
    EXPECT_EQ(encodeJSONText(w), R"({"_walk_error":"no sequence","_at":"compositions"})");
    EXPECT_EQ(decodeJSONText<AAFParsedWalkerError>(encodeJSONText(w)), w);
    // The leading underscore is part of the key, so "walk_error" doesn't stand in for
    // "_walk_error".
    EXPECT_EQ(failure([] {
                  decodeJSONText<AAFParsedWalkerError>(R"({"walk_error":"m","at":"a"})");
              }).debugDescription(),
              "no value for key _walk_error");
}

// An identifier in the walk's form is kept as its bytes and its texts are made
// again; every other pair of texts must come back exactly as read, and equal
// texts must compare and hash alike whatever form holds them.
TEST(AAFParsedMobIDAndWalkerError, GivesBackBothTextsExactly) {
    // The matching pair: 64 hexadecimal digits here, and below the same digits after a
    // 15-character prefix, in eight groups of eight joined by dots. The substr positions in the
    // table rest on this layout.
    const std::string hex = "060a2b340101010101010f0013000000a3a2a1a0a5a4a7a6a8a9aaab40420f00";
    const std::string raw =
        "urn:smpte:umid:060a2b34.01010101.01010f00.13000000.a3a2a1a0.a5a4a7a6.a8a9aaab.40420f00";
    std::string upperRaw = raw;
    upperRaw[raw.size() - 1] = 'F';
    // Still 64 valid digits, but the first group now reads 160a2b34 against 060a2b34 in the URN,
    // so neither text can be made from the other.
    std::string otherHex = hex;
    otherHex[0] = '1';
    // In raw, index 15 is the first digit and index 23 the first dot; in hex, index 63 is the last
    // digit. Each row breaks one part of the form or leaves a text empty. The last row gives its
    // length explicitly so that the zero byte is kept, and its 0xff byte can't occur in UTF-8. The
    // order of the rows matters: the checks after the loop pick out rows 0, 1 and 6 by index.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {raw, hex},
        {raw, otherHex},                           // texts that disagree
        {upperRaw, hex},                           // an upper-case digit in the URN
        {raw.substr(0, raw.size() - 1), hex},      // a digit short
        {"URN:SMPTE:UMID:" + raw.substr(15), hex}, // another spelling of the prefix
        {std::string(15, 'x') + raw.substr(15), hex},
        {"urn:smpte:umid:x", "ab"}, // a URN that does not parse
        // Texts that agree but are not lower-case hexadecimal digits.
        {raw.substr(0, raw.size() - 1) + "g", hex.substr(0, 63) + "g"},
        {raw.substr(0, 15) + "A" + raw.substr(16), "A" + hex.substr(1)},
        {raw.substr(0, 23) + ":" + raw.substr(24), hex}, // no dot between two groups
        {"", ""},
        {"", hex},
        {raw, ""},
        {std::string("\0\xff", 2), "\xc3\xa9"},
    };
    std::vector<AAFParsedMobID> ids;
    // Carried from one pair to the next, so that the hex written into it must
    // replace whatever the last one left.
    std::string reused = "left over";
    for (const auto &[r, h] : pairs) {
        SCOPED_TRACE(r + " / " + h);
        // The pair is put into a value tree directly instead of being parsed from JSON, so the
        // zero byte and the 0xff byte reach the decoder without any escaping.
        AnyDict d;
        d.set("raw", AnyValue::text(r));
        d.set("hex", AnyValue::text(h));
        AAFParsedMobID id = decodeTree<AAFParsedMobID>(AnyValue::dict(std::move(d)));
        EXPECT_EQ(id.raw(), r);
        EXPECT_EQ(id.hex(), h);
        id.hexInto(reused);
        EXPECT_EQ(reused, h);
        AAFParsedMobID copy = id;
        EXPECT_EQ(copy, id);
        EXPECT_EQ(copy.raw(), r);
        // Building from the two texts and decoding them must lead to the same identifier, with the
        // same hashes.
        AAFParsedMobID again(r, h);
        EXPECT_EQ(again, id);
        EXPECT_EQ(std::hash<AAFParsedMobID>()(again), std::hash<AAFParsedMobID>()(id));
        // Only agreement is required of quickHash: equal identifiers give equal results. Its
        // actual value is left open, unlike that of std::hash below.
        EXPECT_EQ(again.quickHash(), id.quickHash());
        EXPECT_EQ(copy.quickHash(), id.quickHash());
        // The std::hash value is pinned to the hash of raw combined with the hash of hex, in that
        // order. An identifier kept as bytes must therefore hash as if it held both texts.
        std::size_t expected = std::hash<std::string>()(r);
        hashCombine(expected, std::hash<std::string>()(h));
        EXPECT_EQ(std::hash<AAFParsedMobID>()(id), expected);
        // The rows are pairwise different, so each identifier must differ from those before it,
        // even where one of the two texts is shared. A repeated row added to the table would fail
        // here.
        for (const AAFParsedMobID &earlier : ids)
            EXPECT_NE(earlier, id);
        // The move comes last because id is read by the checks above, and the list must not grow
        // while the loop is walking it.
        ids.push_back(std::move(id));
    }
    // A default identifier equals the one made from two empty texts, so there is no separate unset
    // state to test for.
    EXPECT_EQ(AAFParsedMobID(), AAFParsedMobID("", ""));
    EXPECT_EQ(encodeJSONText(ids[0]), R"({"raw":")" + raw + R"(","hex":")" + hex + R"("})");
    AAFParsedMobID moved = std::move(ids[1]);
    EXPECT_EQ(moved.hex(), otherHex);
    // Assigns over an element that was just moved from, and replaces a pair of disagreeing texts
    // with one in the walk's form; the new content must be complete.
    ids[1] = ids[0];
    EXPECT_EQ(ids[1].raw(), raw);
    // Copies share what they hold: each outlives the others.
    const AAFParsedMobID kept = ids[0], keptTexts = ids[6];
    ids.clear();
    EXPECT_EQ(kept.raw(), raw);
    EXPECT_EQ(keptTexts.hex(), "ab");
}

// Positive and negative zero are equal as doubles although their bits differ, so the hash has to
// treat them alike or equal tangents would land in different buckets. NaN is unequal to itself, so
// a tangent holding one doesn't equal even an identical tangent.
TEST(AAFParsedTangent, ComparesAsDoubles) {
    EXPECT_EQ((AAFParsedTangent{0.0, 1}), (AAFParsedTangent{-0.0, 1}));
    EXPECT_EQ(std::hash<AAFParsedTangent>()({0.0, 1}), std::hash<AAFParsedTangent>()({-0.0, 1}));
    EXPECT_NE((AAFParsedTangent{std::nan(""), 1}), (AAFParsedTangent{std::nan(""), 1}));
}

TEST(AAFParsedGainPoint, ReadsTheExactAndTheNumericForm) {
    struct Case {
        const char *json;
        std::string time, value;
    };
    // An exact rational is preferred and a plain number is approximated only when none is usable.
    // In the second row 0.7079 gives way to 7079/10000; in the third, "time" as 1/4 beats a
    // "time_norm" of 0.9. In the fourth, "time" lacks its den, so 0.5 is used and becomes
    // 500000/1000000.
    const std::vector<Case> cases = {
        {R"({"time_norm":0.5,"value":1.0})", "500000/1000000", "1000000/1000000"},
        {R"({"time_norm":0.25,"value":0.7079,"value_rational":{"num":7079,"den":10000}})", "250000/1000000",
         "7079/10000"},
        {R"({"time":{"num":1,"den":4},"time_norm":0.9,"value":{"num":1,"den":1}})", "1/4", "1/1"},
        // A rational "value" wins over "value_rational"; a broken "time" falls back.
        {R"({"time":{"num":1},"time_norm":0.5,"value":{"num":3,"den":2},"value_rational":{"num":1,"den":1}})",
         "500000/1000000", "3/2"},
        {R"({"time_norm":0.1,"value":1,"out_tangent":null})", "100000/1000000", "1000000/1000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        AAFParsedGainPoint p = decodeJSONText<AAFParsedGainPoint>(c.json);
        EXPECT_EQ(text(p.time), c.time);
        EXPECT_EQ(text(p.value), c.value);
        // No row supplies a tangent, and the null "out_tangent" of the last one counts as absent.
        EXPECT_FALSE(p.inTangent);
        EXPECT_FALSE(p.outTangent);
    }
    AAFParsedGainPoint p = decodeJSONText<AAFParsedGainPoint>(R"({"time_norm":0.5,"value":1.0})");
    // Only the rational form is written, under "time" and "value"; "time_norm" doesn't come back.
    // Since the fractions aren't reduced, reading this output gives an equal point.
    EXPECT_EQ(encodeJSONText(p),
              R"({"time":{"num":500000,"den":1000000},"value":{"num":1000000,"den":1000000}})");
    EXPECT_EQ(decodeJSONText<AAFParsedGainPoint>(encodeJSONText(p)), p);

    // The missing out tangent is left out of the output instead of being written as null, and the
    // whole-number -1 is written as -1.0 because tangents hold doubles.
    AAFParsedGainPoint withTangents{{1, 2}, {3, 4}, AAFParsedTangent{0.5, -1}, std::nullopt};
    EXPECT_EQ(encodeJSONText(withTangents),
              R"({"time":{"num":1,"den":2},"value":{"num":3,"den":4},"in_tangent":{"pos":0.5,"val":-1.0}})");
    EXPECT_EQ(decodeJSONText<AAFParsedGainPoint>(encodeJSONText(withTangents)), withTangents);
    EXPECT_NE(withTangents, (AAFParsedGainPoint{{1, 2}, {3, 4}, std::nullopt, std::nullopt}));
}

// When neither form can be read, the point reports one message of its own, as a missing key, even
// if the cause was a wrong type, such as "time":5 or a "time_norm" given as text. The last row
// offers two unusable forms of the value: a string, and a rational without den.
TEST(AAFParsedGainPoint, FailsWithItsOwnMessages) {
    const std::string timeMessage =
        "AAFParsedGainPoint requires either 'time' (Rational) or 'time_norm' (Double)";
    const std::string valueMessage =
        "AAFParsedGainPoint requires either 'value' (Rational or Double) or 'value_rational' (Rational)";
    const std::vector<std::pair<const char *, std::string>> cases = {
        {R"({"value":1.0})", timeMessage},
        {R"({"time":5,"value":1})", timeMessage},
        {R"({"time_norm":"0.5","value":1})", timeMessage},
        {R"({"time_norm":0.1})", valueMessage},
        {R"({"time_norm":0.1,"value":"1","value_rational":{"num":1}})", valueMessage},
    };
    for (const auto &[text, message] : cases) {
        SCOPED_TRACE(text);
        // A copy for the lambda: clang 14 cannot capture a structured binding.
        const char *json = text;
        DictionaryDecodingError e = failure([&] { decodeJSONText<AAFParsedGainPoint>(json); });
        EXPECT_EQ(e.kind(), DictionaryDecodingError::Kind::keyNotFound);
        EXPECT_EQ(e.debugDescription(), message);
    }
    // The point's own path, inside an envelope's list.
    DictionaryDecodingError e = failure([] {
        decodeJSONText<AAFParsedGainEnvelope>(R"({"present":true,"kind":"variable","points":[{"value":1}]})");
    });
    // The path names the list but not the position of the failing point in it, and the key
    // reported is "time", the preferred form, not "time_norm".
    EXPECT_EQ(e.codingPath(), std::vector<std::string>{"points"});
    EXPECT_EQ(e.typeOrKey(), "time");
    // A present but incomplete tangent fails its point; there is no fallback.
    EXPECT_EQ(failure([] {
                  decodeJSONText<AAFParsedGainPoint>(
                      R"({"time_norm":0.1,"value":1,"in_tangent":{"pos":0.1}})");
              }).debugDescription(),
              "no value for key val");
}

TEST(AAFParsedEnvelopes, AbsentEnvelopesAndOptionalFields) {
    const char *none = R"({"present":false,"kind":"none"})";
    AAFParsedFadeEnvelope fade = decodeJSONText<AAFParsedFadeEnvelope>(none);
    EXPECT_FALSE(fade.present);
    EXPECT_FALSE(fade.points);
    EXPECT_FALSE(fade.rawFlags);
    EXPECT_EQ(encodeJSONText(fade), none);
    EXPECT_EQ(encodeJSONText(decodeJSONText<AAFParsedGainEnvelope>(none)), none);

    // The kind is required even when present is false.
    EXPECT_EQ(
        failure([] { decodeJSONText<AAFParsedFadeEnvelope>(R"({"present":false})"); }).debugDescription(),
        "no value for key kind");
    // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit field can hold. The
    // failure must be reported at the raw_flags key, not hidden by wrapping to 0.
    EXPECT_EQ(failure([] {
                  decodeJSONText<AAFParsedFadeEnvelope>(
                      R"({"present":true,"kind":"fade_in","raw_flags":4294967296})");
              }).codingPath(),
              std::vector<std::string>{"raw_flags"});
    EXPECT_EQ(failure([] {
                  decodeJSONText<AAFParsedGainEnvelope>(R"({"present":true,"kind":"x","points":{}})");
              }).debugDescription(),
              "DictionaryDecoder: cannot decode Array<AAFParsedGainPoint> from Dictionary");

    // A crossfade as the walk writes it: nulls read as absent, "points_2" empty.
    AAFParsedFadeEnvelope xfade = decodeJSONText<AAFParsedFadeEnvelope>(
        R"({"present":true,"kind":"crossfade","duration_edit_units":10,"cut_point_edit_units":5,"raw_flags":0,)"
        R"("curve_type":"single_curve","interpolation":"linear","interpolation_raw_name":null,)"
        R"("previous_clip_index":1,"next_clip_index":2,"timeline_start_edit_units":95,"points":[],"points_2":[]})");
    EXPECT_FALSE(xfade.interpolationRawName);
    ASSERT_TRUE(xfade.points2);
    EXPECT_TRUE(xfade.points2->empty());
    // Fields are written in the envelope's own order, so "raw_flags" moves ahead of
    // "duration_edit_units". The null name disappears, while both empty lists stay as [], which
    // keeps an empty list distinct from an absent one.
    EXPECT_EQ(
        encodeJSONText(xfade),
        R"({"present":true,"kind":"crossfade","raw_flags":0,"interpolation":"linear",)"
        R"("duration_edit_units":10,"cut_point_edit_units":5,"curve_type":"single_curve",)"
        R"("previous_clip_index":1,"next_clip_index":2,"timeline_start_edit_units":95,"points":[],"points_2":[]})");

    AAFParsedGainEnvelope gain = decodeJSONText<AAFParsedGainEnvelope>(
        R"({"present":true,"kind":"constant","raw_flags":0,"interpolation":"none","constant_value":0.5,)"
        R"("constant_value_rational":{"num":1,"den":2},"points":[]})");
    // The number and the rational are separate fields here and both are kept, unlike in a gain
    // point, where one form replaces the other.
    EXPECT_EQ(gain.constantValue, 0.5);
    EXPECT_EQ(gain.constantValueRational, AAFParsedRational(1, 2));
    // Compares the texts of a first and a second writing: once written, the envelope must read and
    // write without further change.
    EXPECT_EQ(encodeJSONText(decodeJSONText<AAFParsedGainEnvelope>(encodeJSONText(gain))),
              encodeJSONText(gain));
}

// A clip's or a track's envelope holder: absent envelopes share one copy, so
// changing one holder must never show through another, and a held envelope
// reads, writes and fails exactly as the envelope itself.
TEST(AAFParsedEnvelopes, HeldEnvelopesBehaveAsValues) {
    using Held = AAFParsedEnvelopeHolder<AAFParsedFadeEnvelope>;
    const std::string none = R"({"present":false,"kind":"none"})";
    Held a = decodeJSONText<Held>(none);
    Held b = decodeJSONText<Held>(none);
    // The first edit has to give b its own envelope before writing, and the second must go on with
    // that same one, or the change of present would be lost.
    b.edit().present = true;
    b.edit().kind = "fade_in";
    EXPECT_EQ(a->kind, "none");
    EXPECT_FALSE(a->present);
    EXPECT_EQ(encodeJSONText(decodeJSONText<Held>(none)), none);
    EXPECT_EQ(encodeJSONText(b), R"({"present":true,"kind":"fade_in"})");

    // Copying an envelope that was already edited must separate on the next edit too, not just
    // when the shared absent one is involved.
    Held c = b;
    c.edit().durationEditUnits = 5;
    EXPECT_FALSE(b->durationEditUnits);
    // Assignment drops the edited envelope in c and takes up the absent one from a.
    c = a;
    EXPECT_EQ(*c, *a);
    Held moved = std::move(b);
    EXPECT_EQ(moved->kind, "fade_in");

    // A default-constructed holder reads as a default-constructed envelope.
    EXPECT_EQ(*Held(), AAFParsedFadeEnvelope());
    // Editing a default holder must not write into whatever other default holders read from, so a
    // fresh one still shows an empty kind.
    Held d;
    d.edit().kind = "x";
    EXPECT_EQ(Held()->kind, "");

    // Nulls are absent fields, so this is the absent envelope too; a present
    // envelope decodes in full.
    EXPECT_EQ(*decodeJSONText<Held>(R"({"present":false,"kind":"none","points":null})"), *a);
    Held full =
        decodeJSONText<Held>(R"({"present":true,"kind":"fade_out","duration_edit_units":10,"points":[]})");
    EXPECT_EQ(full->durationEditUnits, 10);
    EXPECT_EQ(encodeJSONText(full),
              R"({"present":true,"kind":"fade_out","duration_edit_units":10,"points":[]})");

    // The holder goes by its envelope's name, so that decoding messages name the envelope and
    // don't reveal the wrapper.
    EXPECT_EQ(codingName<Held>(), "AAFParsedFadeEnvelope");
    // A false present flag doesn't excuse the other fields: a kind of the wrong type still fails,
    // at its own key.
    EXPECT_EQ(failure([] { decodeJSONText<Held>(R"({"present":false,"kind":1})"); }).codingPath(),
              std::vector<std::string>{"kind"});
    EXPECT_EQ(failure([] { decodeJSONText<Held>("[]"); }).debugDescription(),
              "DictionaryDecoder: cannot decode Dictionary from Array");
}

// A rarely present clip member held behind a pointer reads, writes and copies
// as the std::optional it stands for.
TEST(AAFParsedOptionalHolder, ActsAsAnOptionalOfItsValue) {
    AAFParsedClip clip;
    EXPECT_FALSE(clip.renderedEffect);
    EXPECT_FALSE(clip.walkOp.has_value());
    EXPECT_EQ(clip.walkOp, std::nullopt);
    EXPECT_THROW(clip.walkOp.value(), std::bad_optional_access);

    clip.renderedEffect = AAFParsedRenderedEffect{};
    clip.renderedEffect->operationName = "Gain";
    clip.walkOp = "merged";
    // Assigned as a whole list, so the copy below is compared by the list's contents.
    clip.absorbedComponents = std::vector<AAFParsedAbsorbedComponent>{{{0, 3}, 90, 10, std::nullopt}};
    // Copying the clip copies the held values themselves. If the two clips shared them, setting
    // "Pan" or resetting walkOp in the copy would change the original.
    AAFParsedClip copy = clip;
    copy.renderedEffect->operationName = "Pan";
    copy.walkOp.reset();
    EXPECT_EQ(clip.renderedEffect->operationName, "Gain");
    EXPECT_EQ(*clip.walkOp, "merged");
    EXPECT_EQ(copy.absorbedComponents, clip.absorbedComponents);
    EXPECT_FALSE(copy.walkOp);

    // Assigns over a clip whose effect differs and whose walkOp is empty, so one member has to be
    // replaced and the other filled again.
    copy = clip;
    EXPECT_EQ(copy.renderedEffect->operationName, "Gain");
    AAFParsedClip moved = std::move(copy);
    EXPECT_EQ(*moved.walkOp, "merged");
    moved.renderedEffect = std::nullopt;
    EXPECT_FALSE(moved.renderedEffect);

    // Absent and null read as absent and are left out when written; present
    // values read and write as themselves, and a wrong kind fails at its key.
    const auto walkOp = [](const char *json) {
        return decodeJSONText<AAFParsedOptionalHolder<std::string>>(json);
    };
    EXPECT_FALSE(walkOp("null"));
    EXPECT_EQ(*walkOp(R"("x")"), "x");
    struct Rec {
        AAFParsedOptionalHolder<std::vector<std::string>> hops;
        static Rec decode(const DictionaryDecoder &d) {
            Rec r;
            // Decodes a plain optional list and assigns it to the holder, so an absent result must
            // leave the holder empty.
            r.hops = d.keyed().decodeIfPresent<std::vector<std::string>>("_subclip_hops");
            return r;
        }
    };
    EXPECT_FALSE(decodeJSONText<Rec>(R"({"_subclip_hops":null})").hops);
    EXPECT_EQ(decodeJSONText<Rec>(R"({"_subclip_hops":["a"]})").hops->at(0), "a");
    // The path stops at the key; the position of the bad element isn't given.
    EXPECT_EQ(failure([] { decodeJSONText<Rec>(R"({"_subclip_hops":[1]})"); }).description(),
              "DictionaryDecoder: cannot decode String from Int64 (at _subclip_hops)");
}

TEST(AAFParsedIndexPath, ReadsAndWritesAsAnOptionalList) {
    // Each list through a clip's component path: read, written, copied,
    // moved and assigned over a path of another length.
    const std::vector<std::vector<std::int64_t>> lists = {
        {}, {7}, {0, 3}, {1, 2, 3, 4}, {std::numeric_limits<std::int64_t>::min()}};
    for (const std::vector<std::int64_t> &list : lists) {
        SCOPED_TRACE(list.size());
        AnyList nodes;
        for (std::int64_t i : list)
            nodes.push_back(AnyValue::integer(i));
        // A whole clip is decoded, so the dictionary also carries plain values for its other
        // fields and four absent envelopes.
        AnyDict d;
        d.set("clip_index", AnyValue::integer(1));
        d.set("timeline_start_edit_units", AnyValue::integer(0));
        d.set("timeline_duration_edit_units", AnyValue::integer(1));
        d.set("source_start_edit_units", AnyValue::integer(0));
        d.set("channel_count", AnyValue::integer(1));
        d.set("is_muted", AnyValue::boolean(false));
        d.set("source_references", AnyValue::list({}));
        d.set("component_path", AnyValue::list(std::move(nodes)));
        for (const char *envelope : {"static_gain", "gain_automation", "fade_in", "fade_out"}) {
            AnyDict none;
            none.set("present", AnyValue::boolean(false));
            none.set("kind", AnyValue::text("none"));
            d.set(envelope, AnyValue::dict(std::move(none)));
        }
        const AAFParsedClip clip = decodeTree<AAFParsedClip>(AnyValue::dict(std::move(d)));
        // Must hold before the path is dereferenced below, and holds for the empty list too.
        ASSERT_TRUE(clip.componentPath);
        EXPECT_EQ(std::vector<std::int64_t>((*clip.componentPath).begin(), (*clip.componentPath).end()),
                  list);
        EXPECT_EQ(encodeValue(clip)["component_path"], OrderedJSON(list));

        AAFParsedIndexPath copy = clip.componentPath;
        EXPECT_EQ(copy, clip.componentPath);
        // Starts with three elements, a length none of the lists has, so each assignment changes
        // the length: down to 0, 1 or 2, or up to 4.
        AAFParsedIndexPath other = std::vector<std::int64_t>{5, 6, 7};
        other = copy;
        EXPECT_EQ(other, clip.componentPath);
        AAFParsedIndexPath moved = std::move(copy);
        EXPECT_EQ(moved, clip.componentPath);
        // A path that was moved from is expected to read as absent, even when the list it held was
        // empty.
        EXPECT_FALSE(copy);
        moved = std::nullopt;
        EXPECT_FALSE(moved);
        // Absent and empty are different values, as they are for an optional list.
        EXPECT_NE(moved, AAFParsedIndexPath(std::vector<std::int64_t>{}));
    }
    // Null is absent, and an absent path is left out when written; a list of
    // another kind fails at the key, as a list of integers does.
    const auto path = [](const char *json) { return decodeJSONText<AAFParsedIndexPath>(json); };
    EXPECT_FALSE(path("null"));
    EXPECT_EQ(encodeJSONText(AAFParsedClip{}).find("component_path"), std::string::npos);
    struct Rec {
        AAFParsedIndexPath path;
        static Rec decode(const DictionaryDecoder &d) {
            Rec r;
            // The fallback {} is an absent path, not an empty list.
            r.path = d.keyed().decodeOr<AAFParsedIndexPath>("component_path", {});
            return r;
        }
    };
    // The wrong element comes second here and first in the next check, so failing must not depend
    // on what was read before it.
    EXPECT_EQ(failure([] { decodeJSONText<Rec>(R"({"component_path":[1,"x"]})"); }).description(),
              "DictionaryDecoder: cannot decode Int64 from String (at component_path)");
    EXPECT_EQ(failure([] { decodeJSONText<Rec>(R"({"component_path":["x"]})"); }).description(),
              "DictionaryDecoder: cannot decode Int64 from String (at component_path)");
    EXPECT_EQ(failure([] { decodeJSONText<Rec>(R"({"component_path":{}})"); }).description(),
              "DictionaryDecoder: cannot decode Array<Int64> from Dictionary (at component_path)");
}
