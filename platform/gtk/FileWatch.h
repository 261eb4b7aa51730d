#pragma once
// Files another program may change while a window is open (the settings, the
// report's logo), watched on the main loop.
#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace velloc::platform::gtk {

class FileWatch {
  public:
    // Calls `changed` on the main loop once after each burst of changes to
    // any of `files` (written, replaced, made or removed); a file whose
    // folder does not exist yet is watched for once it does. Empty paths are
    // left out.
    FileWatch(const std::vector<std::filesystem::path> &files, std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;

  private:
    static void onEvent(GFileMonitor *, GFile *, GFile *, GFileMonitorEvent event, gpointer data);

    std::vector<GFileMonitor *> monitors_;
    std::function<void()> changed_;
    guint pending_ = 0;
};

} // namespace velloc::platform::gtk
