#pragma once
// How a report numbers frames. Every timecode text of a report counts frames
// at one rate, the composition's timecode rate (or, without a timecode, the
// report's picture rate), whatever edit rate the value was stored in: a clip
// on a track that counts samples is first turned into time, exactly, and then
// into frames. The frames field of a text is therefore always below the
// frame numbers of a second.
#include "Corvane/parser/document/AAFParsedDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

struct TimecodeClock {
    // The exact rate frames pass at (30000/1001 for 29.97), valid.
    corvane::AAFParsedRational frameRate;
    // Frame numbers in one second of timecode (30 for 29.97), at least 1.
    std::int64_t fps = 1;
    bool dropFrame = false;
    // The frame number of the composition's first frame: the timecode's start,
    // 0 without a timecode.
    std::int64_t startFrame = 0;

    // The frame that contains the instant `editUnits` at `rate` (rounded
    // down, also before 0), from exact integer arithmetic; 0 for an invalid
    // rate; saturated at the 64-bit limits.
    std::int64_t frames(std::int64_t editUnits, const corvane::AAFParsedRational &rate) const;
    // A frame count (or frame number) as "hh:mm:ss:ff", drop-frame numbered
    // with ";" when the clock drops frames.
    std::string text(std::int64_t frames) const;
    // The timecode of a point `editUnits` after the composition's start.
    std::string position(std::int64_t editUnits, const corvane::AAFParsedRational &rate) const;
    // The length from `start` to `end` (both at `rate`): the frames of the end
    // less the frames of the start, so that a span always equals the
    // difference of the positions that bound it.
    std::string span(std::int64_t start, std::int64_t end, const corvane::AAFParsedRational &rate) const;
};

// True for a valid rate of at most 1,000 a second. Picture rates in use go up
// to 120 (300 for high-speed capture); a sound track counts samples, 8,000 a
// second and more, and such a rate never numbers frames.
bool isPictureRate(const corvane::AAFParsedRational &rate);

// The clock a report with frame display counts in.
// - With a timecode: its fps and drop-frame flag and its start; the frame rate
//   is the first picture rate among the timecode's edit rate, `reportRate` and
//   the first video track's rate that rounds to that fps; else fps frames a
//   second, slowed by 1000/1001 for drop-frame at a multiple of 30 fps
//   (drop-frame timecode only exists on those rates; a file that keeps its
//   timecode on a sample-rate slot says no more than that).
// - Without: the first picture rate of `reportRate` and the first video
//   track's rate, counted non-drop from 0 on ⌈rate⌉ frame numbers a second.
// Nothing when no frame rate can be had; the report then states clock times.
std::optional<TimecodeClock> timecodeClock(const corvane::AAFParsedTimecode &timecode,
                                           const corvane::AAFParsedRational &reportRate,
                                           const std::vector<corvane::AAFParsedVideoTrack> &videoTracks);

} // namespace velloc
