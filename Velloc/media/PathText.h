#pragma once
// Path texts as the media check handles them: lexical clean-up, splitting,
// joining, and resolving symbolic links without needing the whole path to
// exist. Paths here are plain byte strings, as the kernel sees them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

// The pieces of a text between "/" separators; empty pieces are dropped.
std::vector<std::string> splitPathPieces(std::string_view text);

// An absolute path with "." and empty pieces removed and ".." applied
// lexically (".." at the top stays at the top). A relative text is taken as
// starting at "/".
std::string standardizedPath(std::string_view path);

// `folder` and `name` joined by one "/".
std::string joinPath(std::string_view folder, std::string_view name);

// The folder of a path: everything before its last piece ("/" for a top-level
// entry).
std::string parentPath(std::string_view path);

// The standardized path with symbolic links resolved. When the path does not
// exist, the deepest part of it that does is resolved and the rest appended.
std::string resolvedPath(std::string_view path);

// True when `path` names an existing folder (links followed).
bool isExistingFolder(const std::string &path);

// True when `path` lies below `folder` (not equal to it), both standardized
// with symbolic links resolved.
bool isInsideFolder(std::string_view path, std::string_view folder);

// True when `path` begins with `prefix` followed by "/" ("/" itself being the
// prefix of every absolute path).
bool hasFolderPrefix(std::string_view path, std::string_view prefix);

} // namespace velloc
