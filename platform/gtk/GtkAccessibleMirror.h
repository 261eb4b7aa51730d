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
// sees them. This toolkit version cannot set an accessible id or free object
// attributes, so identifiers and subroles travel as object attributes written
// into the one free-form attribute it exports, the placeholder text, in the
// form "velloc-attributes;key=value;key=value". The helper's AT-SPI reader
// reads them back from there.
#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloc::platform {

inline constexpr std::string_view accessibleAttributesTag = "velloc-attributes;";

// Writes `attributes` as the widget's mirrored object attributes, replacing
// any before. Keys and values must be non-empty and free of ';' and '=';
// otherwise nothing is written and false is returned.
bool setMirroredAttributes(GtkWidget *widget,
                           const std::vector<std::pair<std::string, std::string>> &attributes);

// The carrier text for `attributes`, or empty when one is not writable.
std::string mirroredAttributesText(const std::vector<std::pair<std::string, std::string>> &attributes);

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
