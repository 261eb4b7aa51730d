#pragma once
// The last component of a "/"-separated path, for the library's own log lines
// and for the code built on it (file names shown, recorded locations read).
#include <string>
#include <string_view>

namespace corvane {

// The last component of a "/"-separated path: trailing separators are
// ignored ("a/b/" gives "b"), a path of separators only gives "/", and the
// empty path gives the empty text. A backslash is part of a name here.
std::string lastPathComponent(std::string_view path);

} // namespace corvane
