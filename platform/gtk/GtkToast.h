#pragma once
// The toast on GTK: a short message sliding down over the page's top edge.
#include "platform/Desktop.h"
#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

#include <string>

namespace velloc::platform::gtk {

class GtkToast : public Toast {
  public:
    GtkToast();
    GtkToast(const GtkToast &) = delete;
    GtkToast &operator=(const GtkToast &) = delete;
    void show(const std::string &text) override;
    void hide() override;
    bool isVisible() const override;
    GtkWidget *widget() const { return revealer_.get(); }

  private:
    GObjectPtr<GtkWidget> revealer_;
    GtkWidget *label_ = nullptr;
};

} // namespace velloc::platform::gtk
