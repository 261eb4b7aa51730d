#pragma once
// Readable test failure output for diagnostics.
#include "Corvane/storage/base/DiagnosticsSink.h"

#include <ostream>

namespace corvane {

inline void PrintTo(const AAFParsedDiagnostic &d, std::ostream *os) {
    *os << "{" << d.code << " | " << d.layer << " | at '" << d.at << "' | " << d.message << " |";
    for (const auto &[k, v] : d.detail)
        *os << " " << k << "=" << v;
    *os << "}";
}

} // namespace corvane
