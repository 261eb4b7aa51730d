#pragma once
// The files a report export touches: its proposed name, the check that an
// automated export stays inside the home folder, the file it is printed to
// beside its destination before it is moved there, and the private folders a
// shared copy is written to and removed from.
#include <filesystem>
#include <optional>
#include <string>

namespace velloc::app {

// "Reel 3.aaf" -> "Reel 3_Velloc_Report.pdf"; only the last extension goes.
std::string exportFileName(const std::optional<std::filesystem::path> &aafFile);

// Whether `path`, made absolute and with "." and ".." taken out, lies in
// `home` once the links of its deepest existing part are resolved; false when
// that part is itself a link, wherever it leads.
bool isInsideHomeDirectory(const std::filesystem::path &path, const std::filesystem::path &home);

// The folder a PDF written to `destination` would go into, when that folder
// does not exist (or is not a folder); none when it is there to write in.
std::optional<std::filesystem::path> missingExportFolder(const std::filesystem::path &destination);

// A name, in the folder of `destination`, for the file a PDF is printed to
// before it is moved to `destination`: hidden, unique, and of a fixed length
// whatever the destination's name; none when such a name cannot be had. The
// file is not made: the print makes it.
std::optional<std::filesystem::path> exportTemporaryPath(const std::filesystem::path &destination);

// Moves the printed `temporary` to `destination` (a link there is replaced,
// never followed). The temporary file is gone either way. Returns whether the
// PDF is now at `destination`.
bool moveExportIntoPlace(const std::filesystem::path &temporary, const std::filesystem::path &destination);

// Removes what a failed or abandoned print left at `temporary`, if anything.
void discardExport(const std::filesystem::path &temporary);

// The folder that holds every share folder, inside `privateFolder`.
std::filesystem::path shareRoot(const std::filesystem::path &privateFolder);

// A new folder named by a fresh upper-case UUID inside the share root (made,
// closed to others, when missing) and the file `fileName` inside it; none when
// the folders cannot be made or the share root is not a real folder.
std::optional<std::filesystem::path> makeShareDirectory(const std::filesystem::path &privateFolder,
                                                        const std::string &fileName);

// Removes the folder holding `file` with everything in it, only when that
// folder is a real folder (not a link) directly inside the share root with a
// UUID name; never follows links. Returns whether it removed it.
bool removeExportDirectory(const std::filesystem::path &privateFolder, const std::filesystem::path &file);

} // namespace velloc::app
