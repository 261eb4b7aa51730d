#pragma once
// The headless backing: every platform interface in-process, recording what
// it was asked. Its web view holds the text of a page and records every
// statement; how the page answers them is told by a page model from the floor
// that knows the page. Its print writes the page it holds as an HTML file.
#include "platform/Desktop.h"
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

class HeadlessWebView;

// What the page a headless web view holds does with the calls it is given,
// told by a floor that knows the page: it takes each call as a value and
// answers as the real page would, and may post the page's messages through
// the view's queue.
class HeadlessPageModel {
  public:
    virtual ~HeadlessPageModel() = default;
    // The page's answer to `call`; none when the page does not understand it.
    virtual std::optional<ScriptResult> answer(const PageCall &call, HeadlessWebView &view) = 0;
    // A page was loaded in the view, or the view left its page for one it
    // does not have.
    virtual void pageLoaded() {}
    virtual void pageLeft() {}
    // The script that brings a fresh copy of the page to what it shows now,
    // which a print to a file inlines at the end of the page's body.
    virtual std::string snapshotScript() const { return {}; }
};

class HeadlessWebView : public WebView {
  public:
    // The path under which the headless web view holds an empty page of its
    // own, for a run that has no page installed.
    static const std::filesystem::path &standInPage();

    explicit HeadlessWebView(MainQueue &queue, HeadlessPageModel *model = nullptr)
        : queue_(queue), model_(model) {}

    void loadFile(const std::filesystem::path &file, const std::filesystem::path &readAccessFolder) override;
    void loadHTML(const std::string &html) override;
    // A statement that is no call to the page: recorded, and not understood.
    void evaluate(const std::string &statement,
                  std::function<void(const ScriptResult &)> completion) override;
    // Recorded as its statement, and answered by the page model from its value.
    void call(const PageCall &call, std::function<void(const ScriptResult &)> completion) override;
    void addScriptMessageHandler(const std::string &name, MessageHandler handler) override;
    void addDocumentStartScript(const std::string &script) override {
        documentStartScripts_.push_back(script);
    }
    void print(const PrintSettings &settings, std::function<void(bool)> completion) override;
    PaperSize defaultPaperSize() const override { return defaultPaper.value_or(localeDefaultPaperSize()); }
    // The desktop's default paper as a test sets it; the locale's when none.
    std::optional<PaperSize> defaultPaper;

    // Called with every statement (a call's as it is written), in order, as it
    // is evaluated.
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
    std::vector<std::string> messageHandlerNames() const;
    // The queue the page's answers and messages arrive through.
    MainQueue &queue() { return queue_; }

  private:
    void finishLoad(std::string html);
    void record(const std::string &statement);
    // Hands `answered` (none: not understood) to `completion` through the queue.
    void answer(std::optional<ScriptResult> answered, std::function<void(const ScriptResult &)> completion);

    MainQueue &queue_;
    HeadlessPageModel *model_;
    std::map<std::string, MessageHandler> handlers_;
    std::vector<std::string> statements_;
    std::vector<std::string> documentStartScripts_;
    std::vector<std::string> loadedPages_;
    std::vector<PrintSettings> prints_;
    std::string pageHTML_;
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

// The desktop services, answering as a user would who is told in advance
// what to choose; answers arrive through the main queue, as a dialog's do.
class HeadlessAlerts : public Alerts {
  public:
    explicit HeadlessAlerts(MainQueue &queue) : queue_(queue) {}
    void show(const Alert &alert, std::function<void(int button)> completion) override;
    std::vector<Alert> shown;
    int answer = 0;

  private:
    MainQueue &queue_;
};

class HeadlessPasteboard : public Pasteboard {
  public:
    bool setString(const std::string &text) override {
        if (refuses)
            return false;
        strings.push_back(text);
        return true;
    }
    // Every text put on the clipboard, the current one last.
    std::vector<std::string> strings;
    bool refuses = false;
};

class HeadlessPanels : public Panels {
  public:
    explicit HeadlessPanels(MainQueue &queue) : queue_(queue) {}
    void
    runOpenPanel(const OpenPanelOptions &options,
                 std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) override;
    void runSavePanel(const SavePanelOptions &options,
                      std::function<void(std::optional<std::filesystem::path>)> completion) override;
    std::vector<OpenPanelOptions> openPanels;
    std::vector<SavePanelOptions> savePanels;
    // What the user picks; none cancels.
    std::optional<std::vector<std::filesystem::path>> openAnswer;
    std::optional<std::filesystem::path> saveAnswer;

  private:
    MainQueue &queue_;
};

class HeadlessShare : public Share {
  public:
    explicit HeadlessShare(MainQueue &queue) : queue_(queue) {}
    void share(const std::filesystem::path &file, std::function<void(bool shared)> settled) override;
    // The files offered, and whether each existed with content when offered.
    std::vector<std::filesystem::path> offered;
    std::vector<bool> offeredWithContent;
    // Whether the user hands the file to an application (else cancels).
    bool answer = true;

  private:
    MainQueue &queue_;
};

class HeadlessFindBar : public FindBar {
  public:
    void setVisible(bool visible, bool) override { visible_ = visible; }
    bool isVisible() const override { return visible_; }
    std::string text() const override { return text_; }
    void setText(const std::string &text) override { text_ = text; }
    void setStatus(const std::string &status) override { status_ = status; }
    void focusField() override { ++focusCount; }
    const std::string &status() const { return status_; }
    int focusCount = 0;

    // What the user does: types (the field changes, then the hook runs).
    void type(const std::string &text) {
        text_ = text;
        if (onTextChanged)
            onTextChanged(text_);
    }

  private:
    bool visible_ = false;
    std::string text_;
    std::string status_;
};

class HeadlessToast : public Toast {
  public:
    void show(const std::string &text) override {
        shownTexts.push_back(text);
        visible_ = true;
    }
    void hide() override { visible_ = false; }
    bool isVisible() const override { return visible_; }
    std::vector<std::string> shownTexts;

  private:
    bool visible_ = false;
};

class HeadlessHintBanner : public HintBanner {
  public:
    void show(const std::string &message, const std::string &primaryButton,
              const std::string &secondaryButton) override {
        shown.push_back({message, primaryButton, secondaryButton});
        shown_ = true;
    }
    void hide() override { shown_ = false; }
    bool isShown() const override { return shown_; }
    // What the user does.
    void clickPrimary() {
        if (onPrimary)
            onPrimary();
    }
    void clickSecondary() {
        if (onSecondary)
            onSecondary();
    }
    // Every showing: the message and the two button titles.
    std::vector<std::vector<std::string>> shown;

  private:
    bool shown_ = false;
};

} // namespace velloc::platform
