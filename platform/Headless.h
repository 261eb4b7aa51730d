#pragma once
// The headless backing: every platform interface in-process, recording what
// it was asked. Its page understands exactly the statements the application
// sends to the report page and answers them as a real page would; its print
// writes the page it holds as an HTML file.
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <deque>
#include <map>

namespace velloc::platform {

// Runs nothing until the test says which piece of work runs next.
class ManualBackgroundWork : public BackgroundWork {
  public:
    void run(std::function<void()> work) override { pending_.push_back(std::move(work)); }
    std::size_t pendingCount() const { return pending_.size(); }
    // Runs the piece of work at `index` (in order of arrival) and forgets it.
    void runAt(std::size_t index);

  private:
    std::deque<std::function<void()>> pending_;
};

class HeadlessWebView : public WebView {
  public:
    // The path under which the headless page stands in for a missing report
    // page resource.
    static const std::filesystem::path &standInPage();

    explicit HeadlessWebView(MainQueue &queue) : queue_(queue) {}

    void loadFile(const std::filesystem::path &file, const std::filesystem::path &readAccessFolder) override;
    void loadHTML(const std::string &html) override;
    void evaluate(const std::string &statement,
                  std::function<void(const ScriptResult &)> completion) override;
    void addScriptMessageHandler(const std::string &name, MessageHandler handler) override;
    void addDocumentStartScript(const std::string &script) override {
        documentStartScripts_.push_back(script);
    }
    void print(const PrintSettings &settings, std::function<void(bool)> completion) override;

    // Called with every statement, in order, as it is evaluated.
    std::function<void(const std::string &)> onStatement;

    // What a user or the page could do.
    void followLink(const std::string &url);
    void drop(const std::vector<std::filesystem::path> &files);
    void postMessage(const std::string &name, const nlohmann::json &body);

    // What it was asked and what it shows.
    const std::vector<std::string> &statements() const { return statements_; }
    const std::vector<std::string> &documentStartScripts() const { return documentStartScripts_; }
    const std::vector<std::string> &loadedPages() const { return loadedPages_; }
    const std::string &pageHTML() const { return pageHTML_; }
    const std::vector<PrintSettings> &prints() const { return prints_; }
    // What the page shows: "loading", "report", "error" or "" before any.
    const std::string &shows() const { return shows_; }
    std::vector<std::string> messageHandlerNames() const;

    // The page answers `renderReport` with false for every report, as a page
    // that cannot show it would.
    bool failsEveryRender = false;

  private:
    ScriptResult answer(const std::string &statement);
    std::optional<ScriptResult> answerRender(const std::string &script);
    void finishLoad(std::string html);

    MainQueue &queue_;
    std::map<std::string, MessageHandler> handlers_;
    std::vector<std::string> statements_;
    std::vector<std::string> documentStartScripts_;
    std::vector<std::string> loadedPages_;
    std::vector<PrintSettings> prints_;
    std::string pageHTML_;
    std::string lastRenderScript_;
    std::string shows_;
};

class HeadlessWindow : public Window {
  public:
    void setTitle(const std::string &title) override { title_ = title; }
    void setRepresentedFile(const std::optional<std::filesystem::path> &file) override { file_ = file; }
    std::string title() const override { return title_; }
    std::optional<std::filesystem::path> representedFile() const override { return file_; }
    // What the user's close button does.
    void close() {
        if (onClose)
            onClose();
    }

  private:
    std::string title_;
    std::optional<std::filesystem::path> file_;
};

class HeadlessWorkspace : public Workspace {
  public:
    void openURL(const std::string &url) override { openedURLs.push_back(url); }
    void activate() override { ++activations; }
    std::vector<std::string> openedURLs;
    int activations = 0;
};

} // namespace velloc::platform
