#pragma once
// A short one-line text of a decoded value, for tools and test output. Text is
// quoted with C-style escapes, so the line never holds a tab or a line break;
// long lists and byte buffers are cut with "...".
#include "Corvane/storage/types/AAFValue.h"

#include <ostream>
#include <string>

namespace corvane {

std::string shortValueText(const AAFValue &value);

// Lets test frameworks print values.
inline void PrintTo(const AAFValue &value, std::ostream *os) {
    *os << shortValueText(value);
}

} // namespace corvane
