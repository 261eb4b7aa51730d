#pragma once
// The Settings window on GTK 4: draws the settings view's items, every text
// as the view gives it, and hands every edit to the settings model. It
// decides nothing itself.
#include "Velloc/settings/SettingsEditor.h"
#include "Velloc/settings/SettingsView.h"
#include "platform/Platform.h"
#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace velloc::platform::gtk {

class GtkSettingsWindow {
  public:
    GtkSettingsWindow(GtkApplication *application, MainQueue &queue, const Clock &clock,
                      settings::SettingsStore &store, std::function<void(bool activate)> launchHelper);
    ~GtkSettingsWindow();
    GtkSettingsWindow(const GtkSettingsWindow &) = delete;
    GtkSettingsWindow &operator=(const GtkSettingsWindow &) = delete;

    // Reloads the model, asks the helper for its status, starts the 1 s
    // trust refresh and brings the window up.
    void show();
    settings::SettingsEditor &model() { return *model_; }
    GtkWindow *window() const { return window_.get(); }

    struct Widgets;

    // Starts `program` (the Quick Look helper) with no arguments and no
    // shell; a second start reaches the running one, which takes the new
    // request. Failures are logged.
    static std::function<void(bool activate)> programLauncher(std::filesystem::path program);

  private:
    struct Placement;
    using Item = settings::SettingsViewItem;

    void build();
    void placeLogoWell(Placement &at);
    void placeZoom(Placement &at, const Item &item);
    void placeNameField(Placement &at, const Item &item);
    void placeButton(Placement &at, const Item &item, bool buttonFollows);
    void placeCheckbox(Placement &at, const Item &item);
    void drawWell(cairo_t *cr, int width, int height) const;
    void clicked(Item::Control control);
    void refresh();
    void rebuildRows(const std::vector<const Item *> &rows);
    void closed();
    void chooseLogo();
    void confirmRestore();
    void openAccessibilitySettings();
    static int contentHeightLimit();
    static int contentWidthLimit();

    MainQueue &queue_;
    std::unique_ptr<settings::SettingsEditor> model_;
    GObjectPtr<GtkWindow> window_;
    std::unique_ptr<Widgets> w_;
    std::optional<MainQueue::TimerID> trustRefresh_;
    bool refreshing_ = false;
};

} // namespace velloc::platform::gtk
