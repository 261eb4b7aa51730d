#pragma once
// The Settings window on GTK 4: draws the settings view model and hands every
// edit to the settings model. It decides nothing itself.
#include "Velloc/settings/PreferencesModel.h"
#include "platform/Platform.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace velloc::platform::gtk {

class GtkSettingsWindow {
  public:
    GtkSettingsWindow(GtkApplication *application, MainQueue &queue, const Clock &clock,
                      settings::SettingsStore &store, Workspace &workspace,
                      std::function<void(bool activate)> launchHelper);
    ~GtkSettingsWindow();
    GtkSettingsWindow(const GtkSettingsWindow &) = delete;
    GtkSettingsWindow &operator=(const GtkSettingsWindow &) = delete;

    // Reloads the model, asks the helper for its status, starts the 1 s
    // trust refresh and brings the window up.
    void show();
    settings::PreferencesModel &model() { return *model_; }
    GtkWindow *window() const { return window_; }

    struct Widgets;

    // Starts `program` (the Quick Look helper) with no arguments and no
    // shell; a second start reaches the running one, which takes the new
    // request. Failures are logged.
    static std::function<void(bool activate)> programLauncher(std::filesystem::path program);

  private:
    void build();
    void refresh();
    void rebuildRows();
    void closed();
    void chooseLogo();
    void confirmRestore();
    void openAccessibilitySettings();
    static int contentHeightLimit();

    MainQueue &queue_;
    Workspace &workspace_;
    std::unique_ptr<settings::PreferencesModel> model_;
    GtkWindow *window_ = nullptr;
    std::unique_ptr<Widgets> w_;
    std::optional<MainQueue::TimerID> trustRefresh_;
    bool refreshing_ = false;
};

} // namespace velloc::platform::gtk
