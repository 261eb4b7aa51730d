#pragma once
// An audio track as the walk hands it over: its record, and its clips and
// gaps beside it. A source clip read without its object, which nothing after the segment
// walk changed, is held as the few values that vary from clip to clip; its
// record is built only where a dictionary is asked for. A long timeline's
// clips are nearly all of that kind, and a reader that turns them into its
// own records needs no dictionary in between.
#include "Corvane/storage/tree/AnyValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What a plain source clip's record holds that is its own. Every other key
// of the record has the value of a clip with no fades, no gain, no mute and
// one channel.
struct ClipValues {
    // The channel count every such record states.
    static constexpr std::int64_t channelCount = 1;

    std::int64_t clipIndex = 0;
    AnyValue componentPath; // a list of indexes
    std::optional<std::string> name;
    std::int64_t timelineStart = 0;
    std::int64_t timelineDuration = 0;
    std::int64_t sourceStart = 0;
    AnyValue sourceReferences; // a list of reference records, shared among clips
    // Shared by every clip of one chain; null or empty: the record's "_subclip_hops" is null.
    std::shared_ptr<const std::vector<std::string>> subclipHops;
};

// One clip of a walked track: its record (a dictionary node), or its values.
struct WalkedClip {
    AnyValue record;
    std::optional<ClipValues> values;
};

// One gap of a walked track, as its record holds it.
struct FillerValues {
    std::int64_t start = 0;
    std::int64_t duration = 0;
};

struct WalkedTrack {
    // Every key of the track's record; its "clips" and "filler_segments"
    // lists are empty while the clips and the gaps are held below.
    AnyDict record;
    std::vector<WalkedClip> clips;
    std::vector<FillerValues> fillers;
};

} // namespace corvane
