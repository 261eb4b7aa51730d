#pragma once
// The keys of the clip records the walk writes, each spelled once: the walk
// builds its records with these names and the parsed document reads its clips
// by them, so a key renamed on one side is renamed on both.
//
// Each key is a character array so that a record keeps it by reference (see
// AnyKey), as it keeps a literal: a long timeline's records hold millions.

namespace corvane {

// An audio clip's record. The keys from clipIndex to subclipHops are those
// every source clip's record holds, listed in the order it holds them; the
// ones after are held only by clips of effects and of folded fades.
namespace ClipKey {
inline constexpr char clipIndex[] = "clip_index";
inline constexpr char componentPath[] = "component_path";
inline constexpr char name[] = "name";
inline constexpr char timelineStart[] = "timeline_start_edit_units";
inline constexpr char timelineDuration[] = "timeline_duration_edit_units";
inline constexpr char sourceStart[] = "source_start_edit_units";
inline constexpr char channelCount[] = "channel_count";
inline constexpr char isMuted[] = "is_muted";
inline constexpr char staticGain[] = "static_gain";
inline constexpr char gainAutomation[] = "gain_automation";
inline constexpr char fadeIn[] = "fade_in";
inline constexpr char fadeOut[] = "fade_out";
inline constexpr char sourceReferences[] = "source_references";
inline constexpr char subclipHops[] = "_subclip_hops";
inline constexpr char walkOp[] = "_walk_op";
inline constexpr char renderedEffect[] = "rendered_effect";
inline constexpr char absorbedComponents[] = "_absorbed_components";
} // namespace ClipKey

// A video clip's record, listed in the order it holds them; isMuted is held
// only by a clip the file disables.
namespace VideoClipKey {
inline constexpr char layer[] = "layer";
inline constexpr char name[] = "name";
inline constexpr char timelineStart[] = "timeline_start_edit_units";
inline constexpr char length[] = "length_edit_units";
inline constexpr char sourceStart[] = "source_start_edit_units";
inline constexpr char mobID[] = "mob_id";
inline constexpr char slotID[] = "slot_id";
inline constexpr char operationRawName[] = "operation_raw_name";
inline constexpr char speedRatio[] = "speed_ratio";
inline constexpr char speedMap[] = "speed_map";
inline constexpr char transitionIn[] = "transition_in_edit_units";
inline constexpr char transitionOut[] = "transition_out_edit_units";
inline constexpr char isMuted[] = "is_muted";
inline constexpr char fileMobID[] = "file_mob_id";
} // namespace VideoClipKey

} // namespace corvane
