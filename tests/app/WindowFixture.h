#pragma once
// What the report-window tests build alike: a temporary folder that holds the
// report page, and the parts a window runs on in the headless backing (a
// virtual clock and its main queue, background work that runs only when a
// test says so, the window, the workspace, the resources, the launch
// arguments and a settings file).
#include "Velloc/app/LaunchArguments.h"
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "Velloc/settings/SettingsStore.h"
#include "platform/Headless.h"

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velloc::app::fixtures {

// A fresh folder under the system's temporary folder (its real path, links
// resolved), removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velloc-app-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        path = std::filesystem::canonical(pattern);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // Writes `content` to `name` below the folder, making its folders.
    std::filesystem::path file(const std::string &name, const std::string &content = "aaf") const {
        std::filesystem::create_directories((path / name).parent_path());
        std::ofstream(path / name) << content;
        return path / name;
    }

    std::filesystem::path path;
};

// The calls of one kind among the calls a page was given, in order.
template <class Kind> std::vector<Kind> callsOf(const std::vector<page::Call> &calls) {
    std::vector<Kind> found;
    for (const page::Call &call : calls)
        if (const auto *kind = std::get_if<Kind>(&call))
            found.push_back(*kind);
    return found;
}

// The parts a report window runs on, with the page `WebUI/index.html` in the
// folder; `View` is the headless page or a test's variant of it.
template <class View> struct WindowParts {
    WindowParts(const std::string &page, const std::string &version,
                const std::filesystem::path &settingsFile)
        : resources(root.path, version), settings(root.path / settingsFile) {
        root.file("WebUI/index.html", page);
        std::vector<std::string> launch{"velloc"};
        arguments = LaunchArguments::take(launch);
    }

    // Runs the background work that came last (a report's build or its
    // media check) and what it posts to the main queue.
    void runLatest() {
        background.runAt(background.pendingCount() - 1);
        queue.runPending();
    }

    TempFolder root;
    platform::VirtualClock clock;
    platform::MainQueue queue{clock};
    platform::ManualBackgroundWork background;
    View view{queue};
    platform::HeadlessWindow window;
    platform::HeadlessWorkspace workspace;
    platform::FolderResources resources;
    LaunchArguments arguments;
    settings::SettingsStore settings;
};

// A build's result for `file` and request `id`: a report of `kind` whose
// identity carries the request and whose input names the file.
inline ReportRunResult reportResult(const std::filesystem::path &file, std::uint64_t id,
                                    const std::string &kind = "standard") {
    ReportRunResult result{ReportModel{}, ""};
    readReportJSONText(kind, result.model.reportKind);
    result.model.reportIdentity.requestID = id;
    result.model.input.basename = file.filename().string();
    result.json = nlohmann::json{{"report_identity", {{"request_id", id}}}, {"report_kind", kind}}.dump();
    return result;
}

} // namespace velloc::app::fixtures
