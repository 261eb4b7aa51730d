#pragma once
// The files a report export touches: its proposed name, the check that an
// automated export stays inside the home folder, and the private folders a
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
