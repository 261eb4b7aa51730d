#pragma once
// What went wrong while a damaged file was read, in plain sentences: one per
// distinct diagnostic code, from the outermost layer of the file inwards,
// with a count where the same damage was recorded several times; or, when
// nothing was recorded but the file could not be opened, one sentence about
// that.
#include "Corvane/parser/front/AAFOpenFailure.h"
#include "Corvane/storage/base/DiagnosticsSink.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

// The sentences for one inspection's diagnostics and open failure; possibly
// empty.
std::vector<std::string> whatHappenedLines(const std::vector<corvane::AAFParsedDiagnostic> &diagnostics,
                                           const std::optional<corvane::AAFOpenFailure> &openFailure);

// The one sentence for a code and the diagnostics that carry it, in input
// order; `damaged` is the structural-damage flag of the whole inspection.
std::string diagnosticSentence(std::string_view code, const std::vector<corvane::AAFParsedDiagnostic> &group,
                               bool damaged);

std::string openFailureSentence(const corvane::AAFOpenFailureKind &kind);

// Whether the recorded damage is structural: the file stops early, a
// required part or the file's own index or description could not be read,
// or more was recorded than kept.
bool hasStructuralDamage(const std::vector<corvane::AAFParsedDiagnostic> &diagnostics);

// 0 (the file itself) to 8 (references) by the code's first word; 9 for any
// other word.
int diagnosticLayerRank(std::string_view code);

} // namespace velloc
