#pragma once
// A stand-in for the desktop's file chooser that keeps every request to open
// a file for whoever answers it later: tests, where the answer comes after
// other events.
#include "platform/Desktop.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace velloc::app {

class PendingOpenPanels : public platform::Panels {
  public:
    using Completion = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;
    struct Request {
        platform::OpenPanelOptions options;
        Completion completion;
    };
    void runOpenPanel(const platform::OpenPanelOptions &options, Completion completion) override {
        requests.push_back({options, std::move(completion)});
    }
    // Nobody saves here: a request to choose where to save is cancelled.
    void runSavePanel(const platform::SavePanelOptions &,
                      std::function<void(std::optional<std::filesystem::path>)> completion) override {
        if (completion)
            completion(std::nullopt);
    }
    // Answers the oldest request still open with one chosen path, or none.
    void answer(const std::optional<std::filesystem::path> &choice) {
        if (requests.empty())
            return;
        Request request = std::move(requests.front());
        requests.erase(requests.begin());
        if (!request.completion)
            return;
        if (choice)
            request.completion(std::vector<std::filesystem::path>{*choice});
        else
            request.completion(std::nullopt);
    }
    std::vector<Request> requests;
};

} // namespace velloc::app
