#pragma once
// The file and folder choosers the report window needs, as data the desktop
// backing turns into its own panels. The completion gets the chosen path, or
// none when the user cancelled.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velloc::app {

struct OpenPanelOptions {
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
    // File-name extensions the panel offers ("aaf"); every file when empty.
    std::vector<std::string> allowedExtensions;
    std::optional<std::filesystem::path> directory;
    std::string message;
    std::string prompt;
    // Shown on the report window rather than on its own.
    bool asSheet = false;
};

class OpenPanelPresenter {
  public:
    using Completion = std::function<void(const std::optional<std::filesystem::path> &)>;
    virtual ~OpenPanelPresenter() = default;
    virtual void present(const OpenPanelOptions &options, Completion completion) = 0;
};

// Keeps every request for whoever answers it later: tests, and the headless
// run, where nobody does.
class PendingOpenPanels : public OpenPanelPresenter {
  public:
    struct Request {
        OpenPanelOptions options;
        Completion completion;
    };
    void present(const OpenPanelOptions &options, Completion completion) override {
        requests.push_back({options, std::move(completion)});
    }
    // Answers the oldest request still open.
    void answer(const std::optional<std::filesystem::path> &choice) {
        if (requests.empty())
            return;
        Request request = std::move(requests.front());
        requests.erase(requests.begin());
        if (request.completion)
            request.completion(choice);
    }
    std::vector<Request> requests;
};

} // namespace velloc::app
