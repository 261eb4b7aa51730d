#pragma once
// The hint banner on GTK.
#include "platform/Desktop.h"
#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

#include <string>

namespace velloc::platform::gtk {

// The banner under the title bar: a message and two buttons in a revealer.
class GtkHintBanner : public HintBanner {
  public:
    GtkHintBanner();
    GtkHintBanner(const GtkHintBanner &) = delete;
    GtkHintBanner &operator=(const GtkHintBanner &) = delete;
    void show(const std::string &message, const std::string &primaryButton,
              const std::string &secondaryButton) override;
    void hide() override;
    bool isShown() const override;
    GtkWidget *widget() const { return revealer_.get(); }

  private:
    GObjectPtr<GtkWidget> revealer_;
    GtkWidget *label_ = nullptr;
    GtkWidget *primary_ = nullptr;
    GtkWidget *secondary_ = nullptr;
};

} // namespace velloc::platform::gtk
