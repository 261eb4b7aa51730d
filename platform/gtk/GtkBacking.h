#pragma once
// The desktop backing of the platform layer on GTK 4 and WebKitGTK 6.0:
// adapters that turn each interface's calls into toolkit calls and the
// toolkit's signals into the interface's hooks, deciding nothing themselves.
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/gtk/GtkAccessibleMirror.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

namespace velloc::platform::gtk {

// Runs a main queue inside GLib's default main context: its posted work and
// timers run from the GTK main loop, which wakes when another thread posts.
class QueueSource {
  public:
    explicit QueueSource(MainQueue &queue);
    ~QueueSource();
    QueueSource(const QueueSource &) = delete;
    QueueSource &operator=(const QueueSource &) = delete;

  private:
    GSource *source_ = nullptr;
};

class GtkWebView : public WebView {
  public:
    // An ephemeral view keeps no website data (storage, caches) beyond its life.
    explicit GtkWebView(bool ephemeral = false);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView &) = delete;
    GtkWebView &operator=(const GtkWebView &) = delete;

    void loadFile(const std::filesystem::path &file, const std::filesystem::path &readAccessFolder) override;
    void loadHTML(const std::string &html) override;
    void evaluate(const std::string &statement,
                  std::function<void(const ScriptResult &)> completion) override;
    void addScriptMessageHandler(const std::string &name, MessageHandler handler) override;
    void addDocumentStartScript(const std::string &script) override;
    void print(const PrintSettings &settings, std::function<void(bool)> completion) override;
    PaperSize defaultPaperSize() const override;
    void mirrorHeading(const std::string &fileName) override;
    void mirrorCloseToken(const std::string &token) override;
    void mirrorWithdrawCloseToken(const std::string &token) override;

    GtkWidget *widget() const { return GTK_WIDGET(view_); }
    // Takes files dropped on `container` (an ancestor of the view) before
    // WebKit sees them: the first .aaf file goes to onAAFDropped; a drop
    // without one is refused here and left to the view's own handling.
    void installDropTarget(GtkWidget *container);
    // The window print dialogs are attached to.
    void setParentWindow(GtkWindow *window) { parent_ = window; }

    struct HandlerSlot;
    struct Callbacks;

  private:
    WebKitWebView *view_ = nullptr;
    WebKitUserContentManager *content_ = nullptr;
    GtkWindow *parent_ = nullptr;
    bool loadFailed_ = false;
    bool startedLoading_ = false;
    std::vector<std::unique_ptr<HandlerSlot>> handlers_;
    std::unique_ptr<GtkAccessibleMirror> mirror_;
};

class GtkFindBar : public FindBar {
  public:
    GtkFindBar();
    ~GtkFindBar() override { g_object_unref(bar_); }
    GtkFindBar(const GtkFindBar &) = delete;
    GtkFindBar &operator=(const GtkFindBar &) = delete;
    void setVisible(bool visible, bool animated) override;
    bool isVisible() const override;
    std::string text() const override;
    void setText(const std::string &text) override;
    void setStatus(const std::string &status) override;
    void focusField() override;

    GtkWidget *widget() const { return bar_; }

  private:
    static void textChanged(GtkEditable *, gpointer self);
    GtkWidget *bar_ = nullptr;
    GtkWidget *entry_ = nullptr;
    GtkWidget *status_ = nullptr;
    bool settingVisibility_ = false;
    bool settingText_ = false;
};

class GtkToast : public Toast {
  public:
    GtkToast();
    ~GtkToast() override { g_object_unref(revealer_); }
    GtkToast(const GtkToast &) = delete;
    GtkToast &operator=(const GtkToast &) = delete;
    void show(const std::string &text) override;
    void hide() override;
    bool isVisible() const override;
    GtkWidget *widget() const { return revealer_; }

  private:
    GtkWidget *revealer_ = nullptr;
    GtkWidget *label_ = nullptr;
};

// Runs an editing action ("clipboard.copy", "selection.select-all") on the
// text field that has the keyboard focus in `window`, when one has it; false
// when the focus is elsewhere (the page then takes the command).
bool performOnFocusedField(GtkWindow *window, const char *action);

// The banner under the title bar: a message and two buttons in a revealer.
class GtkHintBanner : public HintBanner {
  public:
    GtkHintBanner();
    ~GtkHintBanner() override { g_object_unref(revealer_); }
    GtkHintBanner(const GtkHintBanner &) = delete;
    GtkHintBanner &operator=(const GtkHintBanner &) = delete;
    void show(const std::string &message, const std::string &primaryButton,
              const std::string &secondaryButton) override;
    void hide() override;
    bool isShown() const override;
    GtkWidget *widget() const { return revealer_; }

  private:
    GtkWidget *revealer_ = nullptr;
    GtkWidget *label_ = nullptr;
    GtkWidget *primary_ = nullptr;
    GtkWidget *secondary_ = nullptr;
};

// The one report window: the hint banner and the find bar over the page, the toast over the
// page's top edge, the drop target around it.
class GtkReportWindow : public Window {
  public:
    GtkReportWindow(GtkApplication *application, GtkWebView &webView, GtkFindBar &findBar, GtkToast &toast);
    ~GtkReportWindow() override;
    GtkReportWindow(const GtkReportWindow &) = delete;
    GtkReportWindow &operator=(const GtkReportWindow &) = delete;

    void setTitle(const std::string &title) override;
    void setRepresentedFile(const std::optional<std::filesystem::path> &file) override;
    std::string title() const override { return title_; }
    std::optional<std::filesystem::path> representedFile() const override { return file_; }

    GtkWindow *window() const { return window_; }
    GtkHintBanner &hintBanner() { return hintBanner_; }
    void present();
    void close();

  private:
    GtkHintBanner hintBanner_;
    GtkWindow *window_ = nullptr;
    std::string title_;
    std::optional<std::filesystem::path> file_;
};

class GtkWorkspace : public Workspace {
  public:
    explicit GtkWorkspace(GtkReportWindow *&window) : window_(window) {}
    void openURL(const std::string &url) override;
    void activate() override;

  private:
    GtkReportWindow *&window_;
};

// Dialogs attached to the report window once it exists.
class GtkAlerts : public Alerts {
  public:
    explicit GtkAlerts(GtkReportWindow *&window) : window_(window) {}
    void show(const Alert &alert, std::function<void(int button)> completion) override;

  private:
    GtkReportWindow *&window_;
};

class GtkPasteboard : public Pasteboard {
  public:
    bool setString(const std::string &text) override;
    // The text the desktop's clipboard holds, whoever put it there; none
    // when it holds no text. `completion` runs from the main loop.
    void readString(std::function<void(std::optional<std::string>)> completion);
};

class GtkPanels : public Panels {
  public:
    explicit GtkPanels(GtkReportWindow *&window) : window_(window) {}
    void
    runOpenPanel(const OpenPanelOptions &options,
                 std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) override;
    void runSavePanel(const SavePanelOptions &options,
                      std::function<void(std::optional<std::filesystem::path>)> completion) override;

  private:
    GtkReportWindow *&window_;
};

// This desktop has no sharing picker: the user picks an application for the
// file in the desktop's application chooser, which is then handed the file.
class GtkShare : public Share {
  public:
    explicit GtkShare(GtkReportWindow *&window) : window_(window) {}
    void share(const std::filesystem::path &file, std::function<void(bool shared)> settled) override;

  private:
    GtkReportWindow *&window_;
};

} // namespace velloc::platform::gtk
