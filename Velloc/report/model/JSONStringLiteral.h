#pragma once
// Quoting a text for a page-script statement: the one rule every page call
// is written with. In each form nothing in a text can end its literal, a
// line, or the script element a page inlines it in.
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

// The text as a complete JSON string literal with its quotation marks, by
// the system's rule for JSON strings in a page's script (JSONString.h):
// quotation mark, reverse solidus and control characters escaped, "/" as
// "\/" and every "<" as "\u003C" (so nothing in it can close a script element
// or open markup), U+2028 and U+2029 as "\u2028" and "\u2029" (they end a
// line in older script engines), everything else as raw UTF-8. A text that is
// not UTF-8 gives the empty literal "".
std::string jsonStringLiteral(std::string_view text);

// The UTF-8 text as a single-quoted script string literal: apostrophe,
// reverse solidus, control characters and the two line separators escaped,
// every "<" as "\x3C", everything else as raw UTF-8. Meant for JSON text: its
// quotation marks stay as they are, so a page's engine reads tens of
// megabytes of it several times faster than the JSON form. A text that is
// not UTF-8 gives the empty literal ''.
std::string scriptStringLiteral(std::string_view text);

// The texts as a JSON array, quoted by the system's rule for JSON strings
// with no spaces and "/" as itself, but with every "<", U+2028 and U+2029
// escaped like the literals above. One text that is not UTF-8 gives "[]" for
// the whole list: the page then lays its sections out in their own order
// rather than in a list with a gap.
std::string jsonStringArray(const std::vector<std::string> &texts);

// JSON text, which the caller has written as JSON, made fit to stand in a
// script as a value: every "<", U+2028 and U+2029 escaped like the literals
// above (in JSON text they occur only inside strings, as themselves), so the
// value is the same. A text that is not UTF-8 gives "null".
std::string jsonValueInScript(std::string_view json);

} // namespace velloc
