// Pieces of the GTK backing that decide where a user's command lands: the
// editing commands in a focused text field, the hint banner's buttons, the
// default paper, the files of a drop handed to the owner who decides, and the
// owning handle every adapter keeps its toolkit objects in, and the page
// scheme's refusal of symbolic links. Needs a display (the ctest runs it under
// xvfb-run); without one it reports itself skipped.
#include "platform/gtk/GtkBacking.h"
#include "platform/gtk/PageScheme.h"
#include "tests/support/MainLoopPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

namespace velloc::platform::gtk {
namespace {

using velloc::test::pumpUntil;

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

// Emits a drop of `files` on the drop target installed on `container`, as the
// end of a drag does; returns whether the target took it.
bool dropOn(GtkWidget *container, const std::vector<std::filesystem::path> &files) {
    GListModel *controllers = gtk_widget_observe_controllers(container);
    GtkDropTarget *target = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !target; ++i) {
        auto controller = GObjectPtr<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers, i)));
        if (GTK_IS_DROP_TARGET(controller.get()))
            target = GTK_DROP_TARGET(controller.get());
    }
    g_object_unref(controllers);
    if (!target) {
        ADD_FAILURE() << "no drop target on the container";
        return false;
    }
    GSList *list = nullptr;
    for (const auto &file : files)
        list = g_slist_append(list, g_file_new_for_path(file.c_str()));
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&value, gdk_file_list_new_from_list(list));
    g_slist_free_full(list, g_object_unref);
    gboolean accepted = FALSE;
    g_signal_emit_by_name(target, "drop", &value, 10.0, 10.0, &accepted);
    g_value_unset(&value);
    return accepted;
}

// The backing passes every dropped file on, in order, and takes the drop
// exactly when its owner names the report file in it, which is then the one
// opened; without an owner's answer it takes none.
TEST(GtkBackingTest, DropsGoToTheOwnersDecision) {
    GtkWebView view(true);
    auto container = GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_append(GTK_BOX(container.get()), view.widget());
    view.installDropTarget(container.get());
    const std::vector<std::filesystem::path> files = {"/tmp/notes.txt", "/tmp/Reel.AAF", "/tmp/b.aaf"};

    EXPECT_FALSE(dropOn(container.get(), files)) << "a drop nobody decides on is left alone";

    std::vector<std::vector<std::filesystem::path>> asked;
    std::vector<std::filesystem::path> handed;
    std::optional<std::filesystem::path> answer;
    view.droppedReportURL = [&](const std::vector<std::filesystem::path> &dropped) {
        asked.push_back(dropped);
        return answer;
    };
    view.onAAFDropped = [&](const std::filesystem::path &file) { handed.push_back(file); };
    EXPECT_FALSE(dropOn(container.get(), files));
    EXPECT_EQ(asked, decltype(asked){files});
    EXPECT_TRUE(handed.empty());

    // The owner's choice is what opens, whatever the backing would have picked.
    answer = files[2];
    EXPECT_TRUE(dropOn(container.get(), files));
    EXPECT_EQ(handed, std::vector<std::filesystem::path>{files[2]});
}

// Each handle owns one reference: moving hands it over, and the object goes
// exactly when its last owner does.
TEST(GtkBackingTest, ObjectHandleOwnsOneReference) {
    GObject *object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_add_weak_pointer(object, reinterpret_cast<gpointer *>(&object));
    {
        auto first = GObjectPtr<GObject>::adopt(object);
        auto second = GObjectPtr<GObject>::retain(object);
        EXPECT_EQ(object->ref_count, 2u);
        GObjectPtr<GObject> moved = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.get(), object);
        EXPECT_EQ(object->ref_count, 2u);
        second = std::move(moved);
        EXPECT_EQ(object->ref_count, 1u) << "the handle moved over gave up what it held";
        ASSERT_NE(object, nullptr);
    }
    EXPECT_EQ(object, nullptr) << "the last owner gone, the object is finalized";

    // A floating object is sunk, not owned twice.
    GtkWidget *label = gtk_label_new("x");
    g_object_add_weak_pointer(G_OBJECT(label), reinterpret_cast<gpointer *>(&label));
    {
        auto owner = GObjectPtr<GtkWidget>::sink(label);
        EXPECT_FALSE(g_object_is_floating(label));
        EXPECT_EQ(G_OBJECT(label)->ref_count, 1u);
    }
    EXPECT_EQ(label, nullptr);
}

// The page scheme serves regular files inside its folder only: a symbolic
// link anywhere on the path, to a file outside or inside, is refused.
TEST(PageSchemeTest, ServesNoSymbolicLink) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "velloc-page-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern, folder = root / "WebUI", outside = root / "outside";
    fs::create_directories(folder / "fonts");
    fs::create_directories(outside);
    const auto write = [](const fs::path &file, const std::string &text) { std::ofstream(file) << text; };
    write(folder / "report.js", "page");
    write(folder / "fonts" / "a.woff2", "font");
    write(outside / "secret.txt", "secret");
    fs::create_symlink(outside / "secret.txt", folder / "leak.txt");
    fs::create_symlink(folder / "report.js", folder / "alias.js");
    fs::create_directory_symlink(outside, folder / "linked");
    fs::create_directory_symlink(folder / "fonts", folder / "fonts-alias");
    ASSERT_EQ(::mkfifo((folder / "pipe.js").c_str(), 0600), 0);
    fs::create_directory(folder / "folder.js");

    struct Case {
        const char *relative;
        std::optional<std::string> served;
    };
    const Case cases[] = {
        {"report.js", "page"},
        {"fonts/a.woff2", "font"},
        {"leak.txt", std::nullopt},
        {"alias.js", std::nullopt},
        {"linked/secret.txt", std::nullopt},
        {"fonts-alias/a.woff2", std::nullopt},
        {"pipe.js", std::nullopt},
        {"folder.js", std::nullopt},
        {"missing.js", std::nullopt},
        {"../outside/secret.txt", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readPageFile(folder, c.relative), c.served) << c.relative;
    fs::remove_all(root);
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
