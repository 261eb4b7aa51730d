#pragma once
// The sink's diagnostics as the walk result's "_diagnostics" list: one
// dictionary per kept diagnostic, in the order they were recorded.
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/tree/AnyValue.h"

namespace corvane {

AnyList diagnosticDictionaries(const DiagnosticsSink &sink);

} // namespace corvane
