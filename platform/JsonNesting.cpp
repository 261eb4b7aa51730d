/*
 * Scans JSON text once, counting open brackets and stopping at the first too deep, so "[[1]]" with
 * limit 1 fails at its second bracket.
 */
#include "platform/JsonNesting.h"

namespace velloc::platform {

bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        // An escaped quote must not end the string, or brackets after it would count.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > limit)
            return false;
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

} // namespace velloc::platform
