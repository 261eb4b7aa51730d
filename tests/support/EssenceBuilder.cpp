/*
 * Makes the media and AAF files that essence tests read, and helps to inspect what the library
 * returns. Chunk functions produce chunk bodies, which `riffWave` and `formAiff` pass to one
 * shared container routine that differs only in byte order and padding. The AAF helpers add slots,
 * clips, descriptors, comments and markers to a caller's `AafFileBuilder`, mostly returning the
 * new object so that more can be attached. `openFixture` then writes the finished builder to a
 * temporary file and opens it, and the field helpers read single values out of the resulting
 * records.
 */
#include "support/EssenceBuilder.h"

#include <cmath>

using corvane::Bytes;

namespace velloc::test {

namespace {

// Writes the lowest `width` bytes, low byte first, and drops higher ones: 0x1234 with width 2
// gives 34 12.
void putLE(Bytes &out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The same bytes in the opposite order: 0x1234 with width 2 gives 12 34.
void putBE(Bytes &out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes exactly four bytes whatever the length of `id`: shorter ids are filled with spaces,
// longer ones are cut.
void putID(Bytes &out, const std::string &id) {
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back(i < id.size() ? static_cast<std::uint8_t>(id[i]) : ' ');
}

// Collects form type and chunks in `body` first, because the outer size precedes them. That size
// leaves out the 8 bytes of magic and size field: one 16-byte chunk gives 4 + 8 + 16 = 28 in a
// file of 36 bytes.
Bytes container(const char *magic, const char *form, const std::vector<Chunk> &chunks, bool littleEndian,
                bool pad) {
    Bytes body;
    putID(body, form);
    for (const Chunk &c : chunks) {
        putID(body, c.id);
        // A declared size replaces only the number in the chunk header. The body is written in
        // full and the outer size still counts the real bytes, so a test can make a chunk lie
        // about its length.
        std::uint32_t size = c.declaredSize.value_or(static_cast<std::uint32_t>(c.body.size()));
        littleEndian ? putLE(body, size, 4) : putBE(body, size, 4);
        body.insert(body.end(), c.body.begin(), c.body.end());
        // Padding follows the real body length, not the declared one, and the chunk size does not
        // count it: a 3-byte body is declared as 3 and takes up 4.
        if (pad && (c.body.size() & 1))
            body.push_back(0);
    }
    Bytes out;
    putID(out, magic);
    littleEndian ? putLE(out, body.size(), 4) : putBE(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

Bytes riffWave(const std::vector<Chunk> &chunks, bool pad) {
    return container("RIFF", "WAVE", chunks, true, pad);
}

Chunk fmtChunk(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
               std::uint16_t bitsPerSample) {
    Chunk c{"fmt ", {}, std::nullopt};
    // Bits are rounded up to whole bytes per sample: 2 channels of 20 bits give 2 * 3 = 6, and at
    // 48000 Hz a byte rate of 288000.
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8));
    putLE(c.body, formatTag, 2);                                           // wFormatTag
    putLE(c.body, channels, 2);                                            // nChannels
    putLE(c.body, sampleRate, 4);                                          // nSamplesPerSec
    putLE(c.body, static_cast<std::uint64_t>(sampleRate) * blockAlign, 4); // nAvgBytesPerSec
    putLE(c.body, blockAlign, 2);                                          // nBlockAlign
    putLE(c.body, bitsPerSample, 2);                                       // wBitsPerSample
    return c;
}

// The time reference is appended at offset 338, so the fixed text fields must be in place before
// it and the zero fill to 602 bytes must come after.
Chunk bextChunk(std::uint64_t timeReference) {
    Chunk c{"bext", Bytes(338, 0), std::nullopt}; // Description .. OriginationTime
    putLE(c.body, timeReference, 8);              // TimeReference (low, high)
    c.body.resize(602, 0);                        // Version, UMID, loudness, reserved
    return c;
}

Bytes formAiff(bool aifc, const std::vector<Chunk> &chunks) {
    return container("FORM", aifc ? "AIFC" : "AIFF", chunks, false, true);
}

// Encodes a finite number as the big-endian 80-bit float that AIFF uses for its sample rate: sign
// and 15-bit exponent in two bytes, then a 64-bit mantissa whose leading 1 is stored. 44100 is
// about 0.673 * 2^16, so the exponent is 16382 + 16 = 0x400E and the mantissa starts with AC 44.
Bytes extended80(double value) {
    Bytes out;
    // Zero has no leading 1 to normalise and is encoded as ten zero bytes; the formula below would
    // give it a non-zero exponent.
    if (value == 0) {
        out.assign(10, 0);
        return out;
    }
    const bool negative = value < 0;
    int exp2 = 0;
    double frac = std::frexp(std::fabs(value), &exp2); // value = frac * 2^exp2, frac in [0.5, 1)
    // The format's bias is 16383 for a mantissa in [1, 2). `frexp` returns half of that with an
    // exponent one higher, hence 16382.
    const std::uint16_t e = static_cast<std::uint16_t>(16382 + exp2);
    // Scaling [0.5, 1) by 2^64 fits 64 bits and always sets the top bit, as the format needs for
    // normal numbers.
    const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(frac, 64));
    putBE(out, e | (negative ? 0x8000 : 0), 2);
    putBE(out, m, 8);
    return out;
}

// The frame count is fixed at 1000 whatever sound data the file holds. The body is 18 bytes
// without a compression type and 24 with one: four for the id and two for the empty name.
Chunk commChunk(std::uint16_t channels, std::uint16_t sampleSize, double sampleRate,
                std::optional<std::string> compressionType) {
    Chunk c{"COMM", {}, std::nullopt};
    putBE(c.body, channels, 2);   // numChannels
    putBE(c.body, 1000, 4);       // numSampleFrames
    putBE(c.body, sampleSize, 2); // sampleSize
    Bytes rate = extended80(sampleRate);
    c.body.insert(c.body.end(), rate.begin(), rate.end()); // sampleRate
    if (compressionType) {
        putID(c.body, *compressionType); // compressionType
        c.body.push_back(0);             // compressionName: empty pstring, padded
        c.body.push_back(0);
    }
    return c;
}

} // namespace velloc::test

// ---- AAF objects --------------------------------------------------------------

namespace velloc::test {

// The returned ids are the ones to pass as `dataDef` to the slot, clip and marker helpers. Each
// call writes all four definitions again, so call it once per file.
DataDefs addDataDefs(AafFileBuilder &file) {
    DataDefs d{testAUID(0xDD01), testAUID(0xDD02), testAUID(0xDD03), testAUID(0xDD04)};
    file.addDataDef(d.sound, "DataDef_Sound");
    file.addDataDef(d.picture, "DataDef_Picture");
    file.addDataDef(d.timecode, "DataDef_Timecode");
    file.addDataDef(d.descriptive, "DataDef_DescriptiveMetadata");
    return d;
}

// Without a physical track number the property is left out, not written as 0.
AafObject addTimelineSlot(AafFileBuilder &file, AafObject mob, std::uint32_t slotID, std::int32_t rateNum,
                          std::int32_t rateDen, std::optional<std::uint32_t> physicalTrack) {
    AafObject slot = file.addSlot(mob, slotID, "TimelineMobSlot");
    slot.setRational(0x4B01, rateNum, rateDen);
    if (physicalTrack)
        slot.setUInt32(0x4804, *physicalTrack);
    return slot;
}

void setComponent(AafFileBuilder &file, AafObject component, const AUID &dataDef, std::int64_t length) {
    file.refer(component, 0x0201, file.dataDefTag, dataDef);
    component.setInt64(0x0202, length);
}

// The mob and slot ids are stored as given, without a check that they exist, so a clip may point
// to a source the file does not hold.
void setSourceClip(AafObject clip, const MobID &source, std::uint32_t sourceSlotID, std::int64_t startTime) {
    clip.setMobID(0x1101, source);
    clip.setUInt32(0x1102, sourceSlotID);
    clip.setInt64(0x1201, startTime);
}

// Returns the slot; the clip itself is reachable only as the slot's segment.
AafObject addClipSlot(AafFileBuilder &file, AafObject mob, std::uint32_t slotID, const AUID &dataDef,
                      const MobID &source, std::uint32_t sourceSlotID, std::int64_t startTime,
                      std::int64_t length, std::int32_t rateNum, std::int32_t rateDen) {
    AafObject slot = addTimelineSlot(file, mob, slotID, rateNum, rateDen);
    AafObject clip = slot.strongRef(0x4803, "Segment-4803", "SourceClip");
    setComponent(file, clip, dataDef, length);
    setSourceClip(clip, source, sourceSlotID, startTime);
    return slot;
}

// `fps` is the whole-number count of the timecode and is independent of the slot's edit rate:
// 29.97 drop-frame takes rate 30000/1001, `fps` 30 and `drop` true. `start` counts frames, so
// 01:00:00:00 at 25 fps is 90000.
AafObject addTimecodeSlot(AafFileBuilder &file, AafObject mob, std::uint32_t slotID, const AUID &timecodeDef,
                          std::int64_t start, std::uint16_t fps, bool drop, std::int32_t rateNum,
                          std::int32_t rateDen, bool inSequence) {
    AafObject slot = addTimelineSlot(file, mob, slotID, rateNum, rateDen);
    AafObject tc;
    // The sequence gets the same length as its only component, 1000, so that the two agree.
    if (inSequence) {
        AafObject sequence = slot.strongRef(0x4803, "Segment-4803", "Sequence");
        setComponent(file, sequence, timecodeDef, 1000);
        tc = sequence.append(0x1001, "Components-1001", "Timecode");
    } else {
        tc = slot.strongRef(0x4803, "Segment-4803", "Timecode");
    }
    setComponent(file, tc, timecodeDef, 1000);
    tc.setInt64(0x1501, start);
    tc.setUInt16(0x1502, fps);
    tc.setBool(0x1503, drop);
    return slot;
}

AafObject setDescriptor(AafObject sourceMob, std::string_view className) {
    return sourceMob.strongRef(0x4701, "EssenceDescription-4701", className);
}

// Without a URL the locator object still exists but lacks its URL property.
AafObject addLocator(AafObject descriptor, std::optional<std::string> url) {
    AafObject locator = descriptor.append(0x2F01, "Locator-2f01", "NetworkLocator");
    if (url)
        locator.setString(0x4001, *url);
    return locator;
}

AafObject addSubDescriptor(AafObject multiple, std::string_view className) {
    return multiple.append(0x3F01, "FileDescriptors-3f01", className);
}

// The mob id is both the key in the set and a property of the object, and ties the data to its
// source mob. No essence bytes are added here.
AafObject addEssenceData(AafFileBuilder &file, const MobID &sourceMobID) {
    AafObject data = file.content.insert(0x1902, "EssenceData-1902", "EssenceData", enc::mobID(sourceMobID));
    data.setMobID(0x2701, sourceMobID);
    return data;
}

AafObject addUserComment(AafObject mob, std::string_view name, std::string_view text) {
    AafObject tagged = mob.append(0x4406, "UserComments-4406", "TaggedValue");
    tagged.setString(0x5001, name);
    tagged.setIndirect(0x5003, typedefID("01100200"), enc::string(text)); // String
    return tagged;
}

// Stores a comment whose value is not text, to exercise readers that expect a string.
AafObject addUserCommentInt(AafObject mob, std::string_view name, std::int32_t value) {
    AafObject tagged = mob.append(0x4406, "UserComments-4406", "TaggedValue");
    tagged.setString(0x5001, name);
    tagged.setIndirect(0x5003, typedefID("01010700"), enc::i32(value)); // Int32
    return tagged;
}

// Entries keep call order, and a missing company or product is left out instead of stored empty.
AafObject addIdentification(AafFileBuilder &file, std::optional<std::string> company,
                            std::optional<std::string> product) {
    AafObject id = file.header.append(0x3B06, "IdentificationList-3b06", "Identification");
    if (company)
        id.setString(0x3C01, *company);
    if (product)
        id.setString(0x3C02, *product);
    return id;
}

// Event slots keep their edit rate under 0x4901, not the 0x4B01 of timeline slots. The sequence
// gets a data definition but no length, so `setComponent` is not used. The sequence is returned,
// not the slot, because `addMarker` needs it as its owner.
AafObject addEventSequence(AafFileBuilder &file, AafObject mob, std::uint32_t slotID, const AUID &dataDef,
                           std::int32_t rateNum, std::int32_t rateDen,
                           std::optional<std::uint32_t> physicalTrack) {
    AafObject slot = file.addSlot(mob, slotID, "EventMobSlot");
    slot.setRational(0x4901, rateNum, rateDen);
    if (physicalTrack)
        slot.setUInt32(0x4804, *physicalTrack);
    AafObject sequence = slot.strongRef(0x4803, "Segment-4803", "Sequence");
    file.refer(sequence, 0x0201, file.dataDefTag, dataDef);
    return sequence;
}

// Markers are appended in call order and not sorted by position. They carry a position but no
// length.
AafObject addMarker(AafFileBuilder &file, AafObject sequence, std::string_view className, const AUID &dataDef,
                    std::int64_t position, std::optional<std::string> comment) {
    AafObject marker = sequence.append(0x1001, "Components-1001", className);
    file.refer(marker, 0x0201, file.dataDefTag, dataDef);
    marker.setInt64(0x0601, position);
    if (comment)
        marker.setString(0x0602, *comment);
    return marker;
}

// Declares the properties under the default pids of `MarkerPIDs` and returns these, so that a test
// writes marker values under the same pids. `userName` is the caller's choice, which lets a test
// declare the property under another name.
MarkerPIDs addMarkerPropertyDefinitions(AafWriter &writer, std::string_view userName) {
    MarkerPIDs pids;
    AafObject commentMarker =
        writer.addClassDefinition(classID("CommentMarker"), "CommentMarker", classID("Event"));
    writer.addPropertyDefinition(commentMarker, testAUID(0xC0DE01), userName, pids.user,
                                 typedefID("01100200"));
    // RGBColor: three UInt16 components, a type of the editor's own.
    writer.addPropertyDefinition(commentMarker, testAUID(0xC0DE02), "CommentMarkerColor", pids.color,
                                 AUID::fromString("e96e6d43-c383-11d3-a069-006094eb75cb"));
    return pids;
}

} // namespace velloc::test

#include "Corvane/storage/model/AAFDocument.h"

namespace velloc::test {

// The fixture keeps the temporary file and the sink together with the document. The sink is handed
// to `open`, so diagnostics raised while opening can be read from it too; an exception from `open`
// reaches the caller.
OpenedFixture openFixture(const AafFileBuilder &builder) {
    OpenedFixture f;
    f.file = std::make_unique<TempAafFile>(builder.bytes());
    f.sink = std::make_shared<corvane::DiagnosticsSink>();
    f.document = corvane::AAFDocument::open(f.file->string(), f.sink);
    return f;
}

// A missing key gives a reference to one shared default value, so the typed lookups below need no
// check of their own. A found value belongs to `record` and lives only as long as it does.
const corvane::AnyValue &field(const corvane::AnyDict &record, std::string_view key) {
    static const corvane::AnyValue null;
    const corvane::AnyValue *v = record.find(key);
    return v ? *v : null;
}

// A missing key and a value of another type both give none; nothing is converted.
std::optional<std::int64_t> intField(const corvane::AnyDict &record, std::string_view key) {
    const auto *i = field(record, key).asInt();
    return i ? std::optional<std::int64_t>(i->value) : std::nullopt;
}

std::optional<std::string> textField(const corvane::AnyDict &record, std::string_view key) {
    const auto *t = field(record, key).asText();
    return t ? std::optional<std::string>(*t) : std::nullopt;
}

// The pointer refers into `record`, and is null for a missing key or a value that is not a
// dictionary.
const corvane::AnyDict *dictField(const corvane::AnyDict &record, std::string_view key) {
    return field(record, key).asDict();
}

// Builds the expected form of a rational for comparisons. The fraction is not reduced: 50/2 stays
// 50/2.
corvane::AnyValue rationalNode(std::int64_t num, std::int64_t den) {
    corvane::AnyDict d;
    d.set("num", corvane::AnyValue::integer(num));
    d.set("den", corvane::AnyValue::integer(den));
    return corvane::AnyValue::dict(std::move(d));
}

// Keeps the sink's order and any repeats, so a test can compare the exact sequence of codes.
std::vector<std::string> diagnosticCodes(const corvane::DiagnosticsSink &sink) {
    std::vector<std::string> out;
    for (const auto &e : sink.entries())
        out.push_back(e.code);
    return out;
}

} // namespace velloc::test
