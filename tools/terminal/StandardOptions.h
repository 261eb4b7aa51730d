#pragma once
// --help and --version, answered the same way by every program: what they ask
// for on standard output and status 0. Each program still says which of its
// arguments are options, so a file or a value named "--help" stays one.
#include <optional>
#include <string>
#include <string_view>

namespace velloc {

enum class StandardOption { help, version };

// The option `argument` names, when it is one of the two ("-h" is --help).
std::optional<StandardOption> standardOption(std::string_view argument);

// `usage` (lines that start "usage: PROGRAM", the others indented under it,
// then any notes) with a line for the two options themselves after the last
// usage line.
std::string helpText(std::string_view usage, std::string_view program);

// Writes `help`, or "PROGRAM VERSION" on one line, on standard output. Returns
// the exit status: 0, or 1 when standard output could not be written.
int answerStandardOption(StandardOption option, std::string_view help, std::string_view program,
                         std::string_view version);

} // namespace velloc
