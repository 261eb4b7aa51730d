#pragma once
// The small platform interfaces the application stands on. Each has a
// headless backing (platform/Headless.h) that runs anywhere and records what
// it was asked; a desktop backing adapts the same interfaces.
#include <any>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace velloc::platform {

// Work off the main thread; results come back through the main queue.
class BackgroundWork {
  public:
    virtual ~BackgroundWork() = default;
    virtual void run(std::function<void()> work) = 0;
};

// One thread per piece of work, given back when the work ends. The object
// waits for the work still running when it goes, so work never outlives the
// main queue it posts back to (make this object after the queue). It waits
// for the threads themselves too, not only their work: what a thread frees
// as it ends (its thread-local state, a library's per-thread caches) is gone
// before the program that made it goes on to exit.
class ThreadBackgroundWork : public BackgroundWork {
  public:
    ThreadBackgroundWork() = default;
    ThreadBackgroundWork(const ThreadBackgroundWork &) = delete;
    ThreadBackgroundWork &operator=(const ThreadBackgroundWork &) = delete;
    ~ThreadBackgroundWork() override;
    void run(std::function<void()> work) override;
    // The pieces of work not finished yet.
    std::size_t runningCount() const;

  private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable idle;
        std::size_t running = 0;
        // Threads whose work is done and that only have their ending left.
        std::vector<std::thread::id> ending;
    };
    // Joins the threads that have finished their work.
    void joinEnded();
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::mutex threadsLock_;
    std::vector<std::thread> threads_;
};

// What an evaluated statement gave: a value (JSON null for none, absent when
// the statement has no value) or a script error.
struct ScriptResult {
    std::optional<nlohmann::json> value;
    std::optional<std::string> error;
};

// A sheet of paper in points, portrait.
struct PaperSize {
    double width = 0;
    double height = 0;
    static PaperSize a4() { return {595.28, 841.89}; }
    static PaperSize letter() { return {612, 792}; }
    bool operator==(const PaperSize &) const = default;
};

// The paper a locale prints on, as the desktop's print settings choose it:
// the locale's own paper when the system knows it for `localeName`, else
// Letter where the country prints on it (the United States, Canada, Mexico
// and a few others) and A4 everywhere else. The empty name
// reads the locale of the environment (LC_ALL, LC_PAPER, LANG) without
// changing the process's own.
PaperSize localeDefaultPaperSize(const std::string &localeName = "");

struct PrintSettings {
    double paperWidth = 612;
    double paperHeight = 792;
    double topMargin = 36, bottomMargin = 36, leftMargin = 36, rightMargin = 36;
    bool verticallyCentred = true;
    bool horizontallyCentred = true;
    // With a destination, the print writes a file there instead of printing.
    std::optional<std::filesystem::path> destination;
    bool showsPrintPanel = true;
    bool showsProgressPanel = true;
};

enum class NavigationPolicy { allow, cancel };

struct NavigationAction {
    std::string url;
    bool mainFrame = true;
    // A link the user followed, rather than a load the application began.
    bool linkActivated = false;
    // The page asks for the address in a window of its own.
    bool opensWindow = false;
};

// A call to the page as a value, made by the floor that knows the page: the
// value, of that floor's own type, and the function that writes it as the
// statement the page's engine evaluates. A web view evaluates the statement;
// a page modelled in-process takes the value as it is.
class PageCall {
  public:
    template <class Value, std::string (*Write)(const Value &)> static PageCall of(Value value) {
        PageCall call;
        call.value_ = std::move(value);
        call.write_ = [](const std::any &held) { return Write(*std::any_cast<Value>(&held)); };
        return call;
    }
    std::string script() const { return write_ ? write_(value_) : std::string(); }
    // The value, when it is a `Value`.
    template <class Value> const Value *value() const { return std::any_cast<Value>(&value_); }

  private:
    std::any value_;
    std::string (*write_)(const std::any &) = nullptr;
};

class WebView {
  public:
    virtual ~WebView() = default;

    using MessageHandler = std::function<void(const std::string &name, const nlohmann::json &body)>;

    // Loads a page from a file with read access to `readAccessFolder`.
    virtual void loadFile(const std::filesystem::path &file,
                          const std::filesystem::path &readAccessFolder) = 0;
    // Loads a page given as text (a built-in page).
    virtual void loadHTML(const std::string &html) = 0;
    // Loads a page given as text whose own script makes `calls` as it loads.
    virtual void loadPage(const std::string &html, const std::vector<PageCall> &calls) {
        (void)calls;
        loadHTML(html);
    }
    // Evaluates a statement of the program's own (not a call to the page).
    virtual void evaluate(const std::string &statement,
                          std::function<void(const ScriptResult &)> completion) = 0;
    // Makes a call to the page: evaluates its statement.
    virtual void call(const PageCall &call, std::function<void(const ScriptResult &)> completion) {
        evaluate(call.script(), std::move(completion));
    }
    virtual void addScriptMessageHandler(const std::string &name, MessageHandler handler) = 0;
    virtual void addDocumentStartScript(const std::string &script) = 0;

    // Hooks the owner sets.
    std::function<NavigationPolicy(const NavigationAction &)> decideNavigation;
    std::function<void()> didFinishNavigation;
    std::function<void(const std::string &description)> didFailNavigation;
    // Asked while files are dragged over the view and again when they are
    // dropped, with the files in the order the desktop gives them: the report
    // file the drag stands for, or none, and the drag is refused and left to
    // the view's own handling.
    std::function<std::optional<std::filesystem::path>(const std::vector<std::filesystem::path> &)>
        droppedReportURL;
    // Called with the report file of a drop that was taken.
    std::function<void(const std::filesystem::path &)> onAAFDropped;
    std::function<bool()> canPrint;
    std::function<void()> onPrintRequested;

    // Prints the page; `completion` gets whether it succeeded, once the print
    // has ended (with a destination: once the file is written). A print the
    // user cancels in the print panel reports nothing.
    virtual void print(const PrintSettings &settings, std::function<void(bool)> completion) = 0;
    // The paper prints use unless told otherwise: the desktop's default.
    virtual PaperSize defaultPaperSize() const { return localeDefaultPaperSize(); }

    // What the page shows that the desktop's accessibility interface cannot
    // read inside it on every engine: the report's heading with the file name
    // (empty while none is shown) and the close-token marker (empty: none). A
    // backing whose engine exposes the page itself ignores these.
    virtual void mirrorHeading(const std::string &) {}
    virtual void mirrorCloseToken(const std::string &) {}
    // Takes the marker away only when it holds this token, as the page does.
    virtual void mirrorWithdrawCloseToken(const std::string &) {}
};

class Window {
  public:
    virtual ~Window() = default;
    virtual void setTitle(const std::string &title) = 0;
    virtual void setRepresentedFile(const std::optional<std::filesystem::path> &file) = 0;
    virtual std::string title() const = 0;
    virtual std::optional<std::filesystem::path> representedFile() const = 0;
    // Called when the user closes the window.
    std::function<void()> onClose;
};

class Workspace {
  public:
    virtual ~Workspace() = default;
    // Opens a web address in the default browser.
    virtual void openURL(const std::string &url) = 0;
    virtual void activate() = 0;
};

// Where the running program's installed tree is now: found from the program's
// own path (links resolved), which lies in one of the layout's program folders
// below the prefix, so the tree may have been moved to another prefix since.
struct InstalledLayout {
    // The application's own folder: the application, the preview and their helpers.
    std::filesystem::path programs;
    // The data folder, holding WebUI/.
    std::filesystem::path data;
};
// None for a program that is not in an installed tree (one in a build tree).
std::optional<InstalledLayout> installedLayout();

// The application's resources: the report page, the help page and the engine
// revision text, in a "WebUI" folder.
class Resources {
  public:
    virtual ~Resources() = default;
    // The resource at `relativePath` ("WebUI/index.html") when it exists.
    virtual std::optional<std::filesystem::path> resource(const std::string &relativePath) const = 0;
    // The folder holding the page's resources (may not exist).
    virtual std::filesystem::path webUIFolder() const = 0;
    virtual std::optional<std::string> version() const = 0;
};

// Resources in a folder: `root`/WebUI/... and the version given.
class FolderResources : public Resources {
  public:
    FolderResources(std::filesystem::path root, std::optional<std::string> version)
        : root_(std::move(root)), version_(std::move(version)) {}
    // The resources of the running program (its path with links resolved): a
    // build tree keeps the page in a "WebUI" folder beside the programs; an
    // installed program finds it in the data folder of the prefix it was
    // installed into, wherever that prefix has since been moved. Else the
    // program's own folder.
    static std::filesystem::path ofRunningProgram();

    std::optional<std::filesystem::path> resource(const std::string &relativePath) const override;
    std::filesystem::path webUIFolder() const override { return root_ / "WebUI"; }
    std::optional<std::string> version() const override { return version_; }

  private:
    std::filesystem::path root_;
    std::optional<std::string> version_;
};

} // namespace velloc::platform
