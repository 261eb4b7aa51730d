#pragma once
// The media check run: every reference of one report looked for at its
// recorded place, on a mounted share or drive, next to the AAF, and finally in
// one bounded folder walk, within the checker's budget. It only reads.
#include "Velloc/media/MediaCheckEnvironment.h"
#include "Velloc/media/MediaCheckModel.h"

#include <filesystem>

namespace velloc {

// Runs `checker` with the time, volumes and cancellation of `environment`.
// The checker's own `isCancelled`, when set, is asked as well. Never fails:
// every problem becomes a state and a reason.
MediaCheckOutcome runMediaCheck(const MediaAvailabilityChecker &checker, MediaCheckEnvironment &environment);

// Where removable drives and shares are mounted for the current user:
// "/media/" followed by the user name ($USER, else the account's name), or
// "/media" when no usable name is known. A run given this root (or none)
// tries every place the desktop mounts drives and shares, in the order of
// `desktopMountRoots`; a run given another root tries that one only.
std::filesystem::path defaultMountRoot();

} // namespace velloc
