#pragma once
// Definitions of the AAF object model that the walk knows by their standard
// AUIDs: the sound data definitions, the parameter definitions of levels,
// gains, pans and speed, and the interpolation definitions. Editors do not
// always name them as the object model does (Logic Pro uses the legacy sound
// definition, Pro Tools writes parameter and interpolation definitions with
// empty names), so a definition is known by its AUID first and by its name
// second.
#include "Corvane/storage/base/AUID.h"

#include <optional>
#include <string_view>

namespace corvane {

class AAFObject;
class Segment;

// The Identification (0x1B01) of a definition object, when it holds an AUID.
std::optional<AUID> definitionIdentification(AAFObject &definition);

// True when the segment's data definition resolves to exactly a DataDef that
// is the standard or the legacy sound definition: by AUID, or by a name that
// is "Sound" or "LegacySound" (after an optional "DataDef_" prefix).
bool isSoundSegment(Segment *segment);

// The object model's name of a well-known parameter definition ("Level",
// "Amplitude", "Pan", "SpeedRatio"), or absent for any other AUID.
std::optional<std::string_view> standardParameterName(const AUID &id);

// The shape ("linear", "log", "constant", "power", "bspline") of a standard
// interpolation definition, or absent for any other AUID.
std::optional<std::string_view> standardInterpolationShape(const AUID &id);

} // namespace corvane
