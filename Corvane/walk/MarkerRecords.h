/*
 * Turns a composition's markers into dictionaries of position, comment, user, track and colour.
 * markerRecords drives the work: it looks up the user and colour property ids once, then has
 * markerTrackName and markerColor read each marker, the former through describedSlotIDs. Nothing
 * is kept between calls.
 */
#pragma once
// Markers on the chosen composition: CommentMarker and DescriptiveMarker
// events of its event slots.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

class AAFDocument;
class CommentMarker;
class CompositionMob;
class MobSlot;

struct MarkerRecords {
    MarkerRecords() = delete;

    static std::vector<AnyDict> markerRecords(CompositionMob &composition);
    static std::optional<std::uint16_t> commentMarkerUserPID(AAFDocument &document);
    static std::optional<std::uint16_t> commentMarkerColorPID(AAFDocument &document);
    // Absent when neither the event slot nor the first described slot has a track number.
    static std::optional<std::string>
    markerTrackName(CommentMarker &marker, MobSlot &eventSlot,
                    const std::map<std::uint32_t, std::shared_ptr<MobSlot>> &slotMap);
    // Absent without a colorPID.
    static std::optional<AnyDict> markerColor(CommentMarker &marker, std::optional<std::uint16_t> colorPID);
    static std::vector<std::uint32_t> describedSlotIDs(CommentMarker &marker);
};

} // namespace corvane
