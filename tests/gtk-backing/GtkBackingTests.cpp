// Pieces of the GTK backing that decide where a user's command lands: the
// editing commands in a focused text field, the hint banner's buttons, and
// the default paper. Needs a display (the ctest runs it under xvfb-run);
// without one it reports itself skipped.
#include "platform/gtk/GtkBacking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>

namespace velloc::platform::gtk {
namespace {

bool pumpUntil(const std::function<bool()> &done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

struct FieldWindow {
    FieldWindow() {
        window = GTK_WINDOW(gtk_window_new());
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        entry = gtk_search_entry_new();
        button = gtk_button_new_with_label("elsewhere");
        gtk_box_append(GTK_BOX(box), entry);
        gtk_box_append(GTK_BOX(box), button);
        gtk_window_set_child(window, box);
        gtk_window_present(window);
        gtk_editable_set_text(GTK_EDITABLE(entry), "clip name");
    }
    ~FieldWindow() { gtk_window_destroy(window); }
    GtkWindow *window = nullptr;
    GtkWidget *entry = nullptr;
    GtkWidget *button = nullptr;
};

TEST(GtkBackingTest, EditingCommandsActOnTheFocusedField) {
    FieldWindow w;
    gtk_widget_grab_focus(w.entry);
    gtk_editable_select_region(GTK_EDITABLE(w.entry), 0, 0);
    ASSERT_TRUE(performOnFocusedField(w.window, "selection.select-all"));
    int start = -1, end = -1;
    ASSERT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(w.entry), &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 9);

    gtk_editable_select_region(GTK_EDITABLE(w.entry), 5, 9);
    ASSERT_TRUE(performOnFocusedField(w.window, "clipboard.copy"));
    std::optional<std::string> copied;
    bool read = false;
    GtkPasteboard().readString([&](std::optional<std::string> text) {
        copied = std::move(text);
        read = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return read; }));
    EXPECT_EQ(copied, "name");

    // Focus elsewhere: the command is not the field's.
    gtk_widget_grab_focus(w.button);
    EXPECT_FALSE(performOnFocusedField(w.window, "selection.select-all"));
    EXPECT_FALSE(performOnFocusedField(nullptr, "clipboard.copy"));
}

TEST(GtkBackingTest, HintBannerShowsItsTextsAndReportsItsButtons) {
    GtkHintBanner banner;
    int primary = 0, secondary = 0;
    banner.onPrimary = [&] { ++primary; };
    banner.onSecondary = [&] { ++secondary; };
    EXPECT_FALSE(banner.isShown());
    banner.show("message", "Open Settings…", "Not Now");
    EXPECT_TRUE(banner.isShown());
    std::vector<std::string> labels;
    std::vector<GtkWidget *> buttons;
    GtkWidget *box = gtk_revealer_get_child(GTK_REVEALER(banner.widget()));
    for (GtkWidget *child = gtk_widget_get_first_child(box); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child))
            labels.push_back(gtk_label_get_text(GTK_LABEL(child)));
        if (GTK_IS_BUTTON(child)) {
            labels.push_back(gtk_button_get_label(GTK_BUTTON(child)));
            buttons.push_back(child);
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"message", "Open Settings…", "Not Now"}));
    ASSERT_EQ(buttons.size(), 2u);
    g_signal_emit_by_name(buttons[0], "clicked");
    g_signal_emit_by_name(buttons[1], "clicked");
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 1);
    banner.hide();
    EXPECT_FALSE(banner.isShown());
}

TEST(GtkBackingTest, DefaultPaperIsTheDesktops) {
    GtkWebView view(true);
    GtkPaperSize *paper = gtk_paper_size_new(gtk_paper_size_get_default());
    const PaperSize size = view.defaultPaperSize();
    EXPECT_NEAR(size.width, gtk_paper_size_get_width(paper, GTK_UNIT_POINTS), 0.5);
    EXPECT_NEAR(size.height, gtk_paper_size_get_height(paper, GTK_UNIT_POINTS), 0.5);
    gtk_paper_size_free(paper);
    EXPECT_TRUE(size == PaperSize::a4() || size == PaperSize::letter());
}

} // namespace
} // namespace velloc::platform::gtk

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check()) {
        std::cout << "gtk-backing skipped: no display to open windows on\n";
        return 0;
    }
    return RUN_ALL_TESTS();
}
