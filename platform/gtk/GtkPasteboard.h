#pragma once
// The desktop's clipboard on GTK.
#include "platform/Desktop.h"

#include <gtk/gtk.h>

namespace velloc::platform::gtk {

class GtkPasteboard : public Pasteboard {
  public:
    bool setString(const std::string &text) override;
    // The text the desktop's clipboard holds, whoever put it there; none
    // when it holds no text. `completion` runs from the main loop.
    void readString(std::function<void(std::optional<std::string>)> completion);
};

} // namespace velloc::platform::gtk
