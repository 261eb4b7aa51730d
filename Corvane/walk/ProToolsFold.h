#pragma once
// The Pro Tools fold: Pro Tools renders fades and sample-accurate edits as
// clips of their own; once the essences are known, those clips are folded
// into the fades and clips they stand for.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

class AAFDocument;

struct ProToolsFold {
    ProToolsFold() = delete;

    // Folds nothing unless the document was written by Pro Tools.
    static void applyProToolsFades(AAFDocument &document, std::vector<AnyDict> &tracks,
                                   const std::vector<AnyDict> &essences);
    static bool isProToolsFile(AAFDocument &document);
    // What folding a rendered fade clip made of it: nothing (it stays a clip),
    // a fade-in on the next clip, a fade-out on the previous one, or a
    // crossfade between both, whose record the caller writes once the clips
    // are numbered.
    enum class FadeFold { none, fadeIn, fadeOut, crossfade };
    // Whether a clip's source holds the material that a fold would have the
    // clip play: `duration` timeline units from `sourceStart`. A fold only
    // grows a clip over material its source holds; without a test every
    // fold is allowed.
    using SourceHolds =
        std::function<bool(const AnyDict &clip, std::int64_t sourceStart, std::int64_t duration)>;
    static FadeFold absorbFadeClip(AnyDict *previous, AnyDict &fadeClip, AnyDict *next,
                                   const SourceHolds &holds = {});
    static bool absorbSampleAccurateEdit(AnyDict *previous, AnyDict &editClip, AnyDict *next,
                                         const SourceHolds &holds = {});
    static void appendAbsorbedComponent(AnyDict &target, const AnyDict &folded);
    static void relinkCrossfades(AnyDict &track, const AnyList &finalClips);
};

} // namespace corvane
