#pragma once
// Hostile AAF files for the composition walk: object graphs in which an index
// stream lists one stored element many times, so that a walk following every
// reference would meet the same objects over and over. Tests assert what the
// walk makes of them; benchmarks time them.
#include "Corvane/storage/base/Bytes.h"

#include <cstdint>

namespace velloc::test {

// A top-level composition whose picture slot is a NestedScope listing one
// Sequence `layerRepeats` times; that Sequence lists one SourceClip
// `clipRepeats` times.
corvane::Bytes repeatedPictureLayersFile(std::uint32_t layerRepeats, std::uint32_t clipRepeats);

// A top-level composition whose sound slot is a Sequence listing one
// OperationGroup `groupRepeats` times; the group's inputs list one Filler
// `fillerRepeats` times and then one SourceClip.
corvane::Bytes repeatedEffectOverFillersFile(std::uint32_t groupRepeats, std::uint32_t fillerRepeats);

// A Pro Tools file whose one sound track holds `mediaClips` media clips with
// a rendered fade between each two (a fade clip between one-unit
// sample-accurate-edit clips, as the editor exports them): folding gives
// `mediaClips` - 1 crossfades, each to be linked to its two clips.
corvane::Bytes proToolsCrossfadesFile(std::uint32_t mediaClips);

// A top-level composition whose sound slot is a Sequence of `clips` source
// clips (StartTime 1 each) that all play sub-clip composition 0; sub-clip
// composition k's slot 1 holds a clip (StartTime 1) into composition k + 1,
// the last one's a clip into a master mob's slot 1: a chain of
// `compositions` sub-clips under every clip (1000 x 1000 make about 1.8 MB).
corvane::Bytes subclipChainFile(std::uint32_t compositions, std::uint32_t clips);

} // namespace velloc::test
