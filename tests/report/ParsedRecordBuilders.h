#pragma once
// Small parsed-document records for the report-building tests, built from the
// structs directly: only the fields a test sets differ from the defaults.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Velloc/report/model/ReportEntries.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloc::test {

// A source mob id whose hex text is `hex` (a short stand-in is enough: the
// report only compares the texts).
inline corvane::AAFParsedMobID mobID(const std::string &hex) {
    return corvane::AAFParsedMobID("urn:test:" + hex, hex);
}

// A composition timecode starting at `start` units of `rate`, counted at `fps`.
inline corvane::AAFParsedTimecode timecode(std::int64_t start, std::int64_t fps, bool drop,
                                           corvane::AAFParsedRational rate) {
    corvane::AAFParsedTimecode t;
    t.present = true;
    t.startEditUnits = start;
    t.fps = fps;
    t.isDropFrame = drop;
    t.editRate = rate;
    return t;
}

// A 16-bit 48 kHz mono WAVE essence of one second, named `name`.
inline corvane::AAFParsedEssence essence(std::int64_t index, std::optional<std::string> name,
                                         std::optional<std::string> sourceMobHex) {
    corvane::AAFParsedEssence e;
    e.index = index;
    e.name = std::move(name);
    e.type = "WAVE";
    if (sourceMobHex)
        e.sourceMobID = mobID(*sourceMobHex);
    e.sampleRateHz = 48000;
    e.sampleRateRational = {48000, 1};
    e.sampleSizeBits = 16;
    e.channelCount = 1;
    e.lengthSamplesPerChannel = 48000;
    return e;
}

inline corvane::AAFParsedSourceReference reference(std::int64_t essenceIndex,
                                                   std::optional<std::string> sourceMobHex = std::nullopt) {
    corvane::AAFParsedSourceReference r;
    r.essenceIndex = essenceIndex;
    if (sourceMobHex)
        r.sourceMobID = mobID(*sourceMobHex);
    return r;
}

inline corvane::AAFParsedClip clip(std::int64_t clipIndex, std::int64_t start, std::int64_t duration,
                                   std::vector<corvane::AAFParsedSourceReference> references = {}) {
    corvane::AAFParsedClip c;
    c.clipIndex = clipIndex;
    c.timelineStartEditUnits = start;
    c.timelineDurationEditUnits = duration;
    c.sourceReferences = std::move(references);
    return c;
}

// A report clip entry with only what findings read.
inline ClipEntry clipEntryFor(std::int64_t track, std::int64_t clipIndex, std::int64_t in,
                              std::string sourceMobID, bool isRendered = false) {
    ClipEntry e{};
    e.trackIndex = track;
    e.clipIndex = clipIndex;
    e.sourceMobID = std::move(sourceMobID);
    e.inEditUnits = in;
    e.outEditUnits = in + 10;
    e.inTimecode = "IN" + std::to_string(in);
    e.outTimecode = "OUT" + std::to_string(in + 10);
    e.isRendered = isRendered;
    return e;
}

// A report source entry with only what findings read.
inline SourceMobEntry sourceEntryFor(std::string mobID, std::string name, bool usedInTimeline = true) {
    SourceMobEntry e{};
    e.mobID = std::move(mobID);
    e.name = std::move(name);
    e.usedInTimeline = usedInTimeline;
    return e;
}

} // namespace velloc::test
