#pragma once
// Test-only builders of essence fixtures: media-file heads as WAVE and AIFC
// descriptors keep them in their Summary property, and, over AafFileBuilder,
// descriptors, locators, tape and timecode sources, identifications, comment
// and descriptive markers.
#include "Corvane/storage/base/Bytes.h"
#include "support/AafWriter.h"

#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/tree/AnyValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
class AAFDocument;
}

namespace velloc::test {

// One RIFF or IFF chunk: a four-character id and its body. `declaredSize`
// overrides the size field (to declare more or fewer bytes than the body).
struct Chunk {
    std::string id;
    corvane::Bytes body;
    std::optional<std::uint32_t> declaredSize;
};

// "RIFF" <size> "WAVE" followed by the chunks, little-endian sizes, each body
// padded to an even length unless `pad` is false.
corvane::Bytes riffWave(const std::vector<Chunk> &chunks, bool pad = true);
// The 16-byte PCM "fmt " body.
Chunk fmtChunk(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
               std::uint16_t bitsPerSample);
// A broadcast-wave "bext" body (602 bytes) carrying `timeReference`.
Chunk bextChunk(std::uint64_t timeReference);

// "FORM" <size> "AIFF" or "AIFC" followed by the chunks, big-endian sizes.
corvane::Bytes formAiff(bool aifc, const std::vector<Chunk> &chunks);
// A "COMM" body: 18 bytes, plus the 4-byte compression type when given.
Chunk commChunk(std::uint16_t channels, std::uint16_t sampleSize, double sampleRate,
                std::optional<std::string> compressionType = std::nullopt);
// The big-endian 80-bit extended form of `value` (finite values only).
corvane::Bytes extended80(double value);

// ---- AAF objects ----------------------------------------------------------

// The data definitions segments refer to, added to the file's dictionary
// under their AAF names ("DataDef_Sound", ...).
struct DataDefs {
    AUID sound, picture, timecode, descriptive;
};
DataDefs addDataDefs(AafFileBuilder &file);

// A TimelineMobSlot (EditRate n/d, optional PhysicalTrackNumber) appended to the mob.
AafObject addTimelineSlot(AafFileBuilder &file, AafObject mob, std::uint32_t slotID,
                          std::int32_t rateNum = 25, std::int32_t rateDen = 1,
                          std::optional<std::uint32_t> physicalTrack = std::nullopt);
// Component properties: DataDefinition (a weak reference) and Length.
void setComponent(AafFileBuilder &file, AafObject component, const AUID &dataDef, std::int64_t length);
// Source reference properties of a SourceClip: SourceID, SourceMobSlotID, StartTime.
void setSourceClip(AafObject clip, const MobID &source, std::uint32_t sourceSlotID, std::int64_t startTime);
// A slot whose segment is one SourceClip into (source, sourceSlotID) at startTime.
AafObject addClipSlot(AafFileBuilder &file, AafObject mob, std::uint32_t slotID, const AUID &dataDef,
                      const MobID &source, std::uint32_t sourceSlotID, std::int64_t startTime,
                      std::int64_t length, std::int32_t rateNum = 25, std::int32_t rateDen = 1);
// A slot whose segment is a Timecode (or a Sequence holding one).
AafObject addTimecodeSlot(AafFileBuilder &file, AafObject mob, std::uint32_t slotID, const AUID &timecodeDef,
                          std::int64_t start, std::uint16_t fps, bool drop, std::int32_t rateNum,
                          std::int32_t rateDen, bool inSequence = false);

// The SourceMob's EssenceDescription (0x4701) of that class.
AafObject setDescriptor(AafObject sourceMob, std::string_view className);
// A NetworkLocator appended to the descriptor's Locator vector (URLString when given).
AafObject addLocator(AafObject descriptor, std::optional<std::string> url);
// An element of a MultipleDescriptor's FileDescriptors (0x3F01).
AafObject addSubDescriptor(AafObject multiple, std::string_view className);
// An EssenceData object for an embedded file SourceMob (its MobID in 0x2701).
AafObject addEssenceData(AafFileBuilder &file, const MobID &sourceMobID);
// A TaggedValue user comment with a text value, or an integer value.
AafObject addUserComment(AafObject mob, std::string_view name, std::string_view text);
AafObject addUserCommentInt(AafObject mob, std::string_view name, std::int32_t value);

// An Identification appended to the Header's IdentificationList.
AafObject addIdentification(AafFileBuilder &file, std::optional<std::string> company,
                            std::optional<std::string> product);

// An EventMobSlot (EditRate 0x4901) whose segment is an empty Sequence of the
// given data definition; returns the Sequence.
AafObject addEventSequence(AafFileBuilder &file, AafObject mob, std::uint32_t slotID, const AUID &dataDef,
                           std::int32_t rateNum, std::int32_t rateDen,
                           std::optional<std::uint32_t> physicalTrack);
// A CommentMarker or DescriptiveMarker appended to the sequence.
AafObject addMarker(AafFileBuilder &file, AafObject sequence, std::string_view className, const AUID &dataDef,
                    std::int64_t position, std::optional<std::string> comment);
// Meta-dictionary definitions of the marker extension properties, as editors
// write them: a text user property (named userName) and an RGB colour whose
// type the built-in tables do not know (so its value stays raw bytes).
struct MarkerPIDs {
    std::uint16_t user = 0xFFDA;
    std::uint16_t color = 0xFFDB;
};
MarkerPIDs addMarkerPropertyDefinitions(AafWriter &writer, std::string_view userName = "CommentMarkerUser");

// A built fixture written to a temporary file and opened, with its sink.
struct OpenedFixture {
    std::unique_ptr<TempAafFile> file;
    std::shared_ptr<corvane::DiagnosticsSink> sink;
    std::shared_ptr<corvane::AAFDocument> document;
};
OpenedFixture openFixture(const AafFileBuilder &builder);

// Record access for assertions: the node under `key` (a null node when absent).
const corvane::AnyValue &field(const corvane::AnyDict &record, std::string_view key);
// The integer, text or record under `key`; absent for another kind.
std::optional<std::int64_t> intField(const corvane::AnyDict &record, std::string_view key);
std::optional<std::string> textField(const corvane::AnyDict &record, std::string_view key);
const corvane::AnyDict *dictField(const corvane::AnyDict &record, std::string_view key);
// {"num": n, "den": d} as a tree node, and {"r", "g", "b"}.
corvane::AnyValue rationalNode(std::int64_t num, std::int64_t den);
// Codes of the sink's entries, in order.
std::vector<std::string> diagnosticCodes(const corvane::DiagnosticsSink &sink);

} // namespace velloc::test
