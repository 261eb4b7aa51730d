#pragma once
// What a selector plays, for the audio and the picture walks alike: its
// selected segment, or under a disabled clip flag its first alternate, muted.
#include <cstdint>
#include <memory>
#include <optional>

namespace corvane {

class AAFObject;
class Segment;
class Selector;
class WalkContext;

// What a selector walks: the chosen segment, whether its clips count as
// muted, and the element appended to the component path.
struct SelectorChoice {
    std::shared_ptr<Segment> segment;
    bool muted = false;
    std::int64_t element = 0;
};

SelectorChoice selectorSegment(WalkContext &context, Selector &selector);

// The value of a component's "_DISABLE_CLIP_FLAG" attribute (1 without an
// integer value), or absent without the attribute.
std::optional<std::int64_t> disableClipFlag(WalkContext &context, AAFObject &component);

} // namespace corvane
