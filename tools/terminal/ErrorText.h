#pragma once
// Texts that the program echoes on standard error: a file name or an argument
// as given, which can hold anything but NUL. A terminal would act on its
// control characters (an escape sequence can rewrite the line, retitle the
// window or fake other output), so they are shown escaped instead.
#include <string>
#include <string_view>

namespace velloc {

// `text` with each C0 and C1 control character, DEL and each byte that is not
// part of valid UTF-8 written as a "\x" escape of its bytes, and "\" doubled
// so that an escape in the output is never ambiguous. Everything else, other
// scripts included, is kept as it is.
std::string escapedForTerminal(std::string_view text);

// A name stored in a file, for a listing of one entry per line whose paths
// join names with "/": escapedForTerminal, and each "/" written "\x2f", so
// that a path splits only where the listing joined it.
std::string escapedName(std::string_view name);

} // namespace velloc
