#include "Velloc/report/projection/TimecodeClock.h"

#include "Velloc/report/text/CheckedArithmetic.h"
#include "Velloc/report/text/TimecodeText.h"

namespace velloc {

using corvane::AAFParsedRational;

namespace {

constexpr std::int64_t fastestPictureRate = 1000;

// ⌈n/d⌉ of a picture rate: the frame numbers one second of it needs.
std::int64_t frameNumbersPerSecond(const ReducedRatio &r) {
    return (r.num + r.den - 1) / r.den;
}

// n/d rounded to the nearest integer, halves up.
std::int64_t roundedRate(const ReducedRatio &r) {
    return (2 * r.num + r.den) / (2 * r.den);
}

} // namespace

bool isPictureRate(const AAFParsedRational &rate) {
    const ReducedRatio r = reducedRatio(rate.num, rate.den);
    return r.num > 0 && r.den > 0 && r.num <= fastestPictureRate * r.den;
}

std::int64_t TimecodeClock::frames(std::int64_t editUnits, const AAFParsedRational &rate) const {
    const ReducedRatio from = reducedRatio(rate.num, rate.den);
    const ReducedRatio to = reducedRatio(frameRate.num, frameRate.den);
    if (from.num <= 0 || from.den <= 0 || to.num <= 0 || to.den <= 0)
        return 0;
    // Seconds = editUnits × from.den / from.num; frames = seconds × to.num /
    // to.den. Both rates are reduced 32-bit ones, so every factor is below
    // 2^31 and the product below 2^125.
    // Rounded down, so that a point before the origin lies in the frame
    // before it: the frames are the ones an editing application numbers a
    // sample position by, each half-open, none of them twice as wide.
    const __int128 numerator = static_cast<__int128>(editUnits) * from.den * to.num;
    const __int128 denominator = static_cast<__int128>(from.num) * to.den;
    return saturated(flooredQuotient(numerator, denominator));
}

std::string TimecodeClock::text(std::int64_t frameCount) const {
    return timecodeString(frameCount, fps, dropFrame);
}

std::string TimecodeClock::position(std::int64_t editUnits, const AAFParsedRational &rate) const {
    return text(saturatingAdd(startFrame, frames(editUnits, rate)));
}

std::string TimecodeClock::span(std::int64_t start, std::int64_t end, const AAFParsedRational &rate) const {
    return text(saturatingSubtract(frames(end, rate), frames(start, rate)));
}

std::optional<TimecodeClock> timecodeClock(const corvane::AAFParsedTimecode &timecode,
                                           const AAFParsedRational &reportRate,
                                           const std::vector<corvane::AAFParsedVideoTrack> &videoTracks) {
    std::vector<AAFParsedRational> candidates;
    if (timecode.present)
        candidates.push_back(timecode.editRate);
    candidates.push_back(reportRate);
    if (!videoTracks.empty() && videoTracks.front().editRate)
        candidates.push_back(*videoTracks.front().editRate);

    // A timecode's own fps numbers its frames; one outside every picture rate
    // is not a frame count and is left to the rate.
    const bool timecodeNumbers = timecode.present && timecode.fps >= 1 && timecode.fps <= fastestPictureRate;
    for (const AAFParsedRational &candidate : candidates) {
        if (!isPictureRate(candidate))
            continue;
        const ReducedRatio r = reducedRatio(candidate.num, candidate.den);
        if (timecodeNumbers && roundedRate(r) != timecode.fps)
            continue;
        TimecodeClock clock;
        clock.frameRate =
            AAFParsedRational(static_cast<std::int32_t>(r.num), static_cast<std::int32_t>(r.den));
        clock.fps = timecodeNumbers ? timecode.fps : frameNumbersPerSecond(r);
        clock.dropFrame = timecode.present && timecode.isDropFrame;
        clock.startFrame = timecode.present ? timecode.startEditUnits : 0;
        return clock;
    }
    if (!timecodeNumbers)
        return std::nullopt;
    TimecodeClock clock;
    clock.fps = timecode.fps;
    clock.dropFrame = timecode.isDropFrame;
    // Only the 30-frame family runs 1000/1001 slow under drop-frame, as only
    // it is renumbered: a 25-frame timecode flagged drop still passes 25
    // frames a second.
    clock.frameRate = timecode.isDropFrame && timecode.fps % 30 == 0
                          ? AAFParsedRational(static_cast<std::int32_t>(timecode.fps * 1000), 1001)
                          : AAFParsedRational(static_cast<std::int32_t>(timecode.fps), 1);
    clock.startFrame = timecode.startEditUnits;
    return clock;
}

} // namespace velloc
