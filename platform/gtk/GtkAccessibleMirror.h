#pragma once
// What a report page shows to the desktop's accessibility interface, mirrored
// onto widgets beside the page. The web engine here does not expose the
// page's own elements on the AT-SPI bus, so the close helper could not find
// the report's heading or the close-token marker inside it; the mirror gives
// the web view accessible children that say the same:
//
//   web view
//     document      name and description "Velloc" (the report's web area)
//       heading     named with the file name, while the page shows the report
//       group       identified "velloc-close-token", described with the token,
//                   while the page holds one
//
// The widgets are never drawn and take no input; only the accessibility tree
// sees them. The marker's identifier travels as a mirrored object attribute
// (platform/AccessibleAttributes.h).
#include "platform/AccessibleAttributes.h"

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloc::platform {

// Writes `attributes` as the widget's mirrored object attributes, replacing
// any before; false, and nothing written, when one is not writable.
bool setMirroredAttributes(GtkWidget *widget,
                           const std::vector<std::pair<std::string, std::string>> &attributes);

class GtkAccessibleMirror {
  public:
    // Hangs the mirror under `webView`, which it keeps alive until it is
    // destroyed.
    explicit GtkAccessibleMirror(GtkWidget *webView);
    ~GtkAccessibleMirror();
    GtkAccessibleMirror(const GtkAccessibleMirror &) = delete;
    GtkAccessibleMirror &operator=(const GtkAccessibleMirror &) = delete;

    // The heading with the file name; empty while the page shows none.
    void showHeading(const std::string &fileName);
    // The close-token marker; the empty token takes it away.
    void setCloseToken(const std::string &token);
    // Takes the marker away only when it holds `token`, as the page does: a
    // late withdrawal of an older token leaves a newer one in place.
    void withdrawCloseToken(const std::string &token);

    const std::string &heading() const { return heading_; }
    const std::string &closeToken() const { return token_; }
    GtkWidget *document() const { return document_; }

  private:
    GtkWidget *webView_ = nullptr;
    GtkWidget *document_ = nullptr;
    GtkWidget *headingWidget_ = nullptr;
    GtkWidget *marker_ = nullptr;
    std::string heading_;
    std::string token_;
};

} // namespace velloc::platform
