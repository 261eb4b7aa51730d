// Pieces of a written AAF whose clips play sound sources: a sound component,
// a clip's reference to a master mob, and a master mob over a file source mob.
#pragma once

#include "support/AafWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velloc::test {

// Makes `component` sound (the data definition `soundDef`) of `length` edit units.
void soundComponent(AafFileBuilder &file, AafObject component, const AUID &soundDef, std::int64_t length);

// Makes `clip` play slot 1 of the mob `source` from its start.
void sourceReference(AafObject clip, const MobID &source);

// The master mob testMobID(2000 + n) named `name`, over the file source mob
// testMobID(1000 + n) of "name.wav"; the source mob has a 48 kHz mono 24-bit
// PCM descriptor only when `described`.
void addSoundSource(AafFileBuilder &file, const AUID &soundDef, std::uint32_t n, const std::string &name,
                    bool described);

// The top-level composition "Mix" (testMobID(1)) of one sound track whose
// clips, 100 edit units each, play the master mobs testMobID(2000 + n) for
// each n of `masters` in turn.
void addSoundTrack(AafFileBuilder &file, const AUID &soundDef, const std::vector<std::uint32_t> &masters);

} // namespace velloc::test
