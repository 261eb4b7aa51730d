#pragma once
// A main queue inside GLib's default main context.
#include "platform/MainQueue.h"

#include <glib.h>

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

} // namespace velloc::platform::gtk
