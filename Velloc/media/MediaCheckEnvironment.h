#pragma once
// What a media check run takes from its surroundings besides its fields: the
// time, the volumes' traits and the way to stop it.
#include "Velloc/media/MediaCheckClock.h"
#include "Velloc/media/VolumeInfo.h"

#include <functional>
#include <stop_token>

namespace velloc {

struct MediaCheckEnvironment {
    MediaCheckClock &clock;
    const VolumeInfo &volumes;
    std::stop_token stop;
    // A further test for callers that stop the work through a function.
    std::function<bool()> isCancelled;

    bool cancelled() const { return stop.stop_requested() || (isCancelled && isCancelled()); }
};

} // namespace velloc
