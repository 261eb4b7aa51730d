#pragma once
// The web view on WebKitGTK: the page, its scripts and messages, printing,
// and the files dropped on it.
#include "platform/Platform.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkAccessibleMirror.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

namespace velloc::platform::gtk {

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

    GtkWidget *widget() const { return GTK_WIDGET(view_.get()); }
    // Takes files dropped on `container` (an ancestor of the view) before
    // WebKit sees them: droppedReportURL is asked while they are dragged and
    // when they are dropped, and onAAFDropped gets the file it names; a drop
    // it names none for is left to the view's own handling.
    void installDropTarget(GtkWidget *container);
    // The window print dialogs are attached to.
    void setParentWindow(GtkWindow *window) { parent_ = window; }
    // Draws the page in memory, never through the GPU: no compositing
    // layers, no GL context in the web engine's process. Called before the
    // page loads.
    void drawWithoutGPU();

    struct HandlerSlot;
    struct Callbacks;

  private:
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;
    GtkWindow *parent_ = nullptr;
    bool loadFailed_ = false;
    bool startedLoading_ = false;
    std::vector<std::unique_ptr<HandlerSlot>> handlers_;
    std::unique_ptr<GtkAccessibleMirror> mirror_;
};

} // namespace velloc::platform::gtk
