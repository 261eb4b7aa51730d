/*
 * Declares a find bar that owns one GTK widget, lends it to the window's layout and has a static
 * callback for edits of its text.
 */
#pragma once
// The find bar on GTK: a search bar with its field, a status and the steps.
#include "platform/Desktop.h"
#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

#include <string>

namespace velloc::platform::gtk {

class GtkFindBar : public FindBar {
  public:
    GtkFindBar();
    GtkFindBar(const GtkFindBar &) = delete;
    GtkFindBar &operator=(const GtkFindBar &) = delete;
    void setVisible(bool visible, bool animated) override;
    bool isVisible() const override;
    std::string text() const override;
    void setText(const std::string &text) override;
    void setStatus(const std::string &status) override;
    void focusField() override;

    // Lent, not given: `bar_` keeps the ownership. GtkReportWindow casts this to a GtkSearchBar.
    GtkWidget *widget() const { return bar_.get(); }

  private:
    // GTK signals call plain C functions, so the object has to come back as `self`.
    static void textChanged(GtkEditable *, gpointer self);
    static void nameCloseButton(GtkWidget *widget, GtkWidget *own);
    GObjectPtr<GtkWidget> bar_;
    GtkWidget *entry_ = nullptr;
    GtkWidget *status_ = nullptr;
    bool settingVisibility_ = false;
    bool settingText_ = false;
};

} // namespace velloc::platform::gtk
