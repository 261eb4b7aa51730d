#pragma once
// Test-only files shaped as Pro Tools exports them: a Pro Tools
// identification and the three kinds of master mob its clips refer to.
#include "support/CompositionBuilder.h"

namespace velloc::test {

// The master mobs a Pro Tools track's clips refer to.
struct ProToolsMasters {
    MobID media; // "tone": the media itself
    MobID fade;  // "Fade ": a rendered fade
    MobID edit;  // "Sample accurate edit": a one-unit edit clip
};

// Adds the Pro Tools identification and the three master mobs, each over a
// PCM file source mob of 1000 units.
ProToolsMasters addProToolsMasters(CompositionBuilder &b);

} // namespace velloc::test
