// The Settings window on the real GTK backing, driven through its widgets the
// way a user's clicks and typing reach them, with the stored files read back
// from a private configuration folder. Needs a display (the ctest runs it
// under xvfb-run); without one it reports itself skipped.
#include "Velloc/settings/gtk/GtkSettingsWindow.h"

#include "platform/gtk/GtkBacking.h"
#include "tests/support/MainLoopPump.h"
#include "tests/support/TestPaths.h"

#include "Velloc/settings/LinkedMediaScope.h"
#include "Velloc/settings/LogoSandbox.h"
#include "Velloc/settings/SettingsView.h"
#include "close/CloseTestSupport.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "settings/ImageFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace velloc::platform::gtk {
namespace {

namespace fs = std::filesystem;
using settings::ReportSection;

// Runs whatever the main loop has ready: toolkit events and the queue's posts.
void pump() {
    for (int round = 0; round < 5; ++round)
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
}

using velloc::test::pumpUntil;

GtkWidget *findWidget(GtkWidget *root, const std::function<bool(GtkWidget *)> &matches) {
    if (matches(root))
        return root;
    for (GtkWidget *child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget *found = findWidget(child, matches))
            return found;
    return nullptr;
}

bool labelled(const char *label, const std::string &text) {
    return label && text == label;
}

nlohmann::json readJSON(const fs::path &file) {
    std::ifstream in(file);
    if (!in)
        return nullptr;
    return nlohmann::json::parse(in, nullptr, false);
}

std::vector<std::string> identifiers(std::initializer_list<ReportSection> sections) {
    std::vector<std::string> out;
    for (ReportSection section : sections)
        out.emplace_back(settings::identifier(section));
    return out;
}

// The window read back as a settings view: every visible widget that draws an
// item, in the order a reader meets them, with what it shows. A widget of an
// unknown shape reads as kind "?" so it cannot pass unnoticed.
struct ShownItem {
    settings::SettingsViewItem::Kind kind;
    GtkWidget *widget;
};

void collectShown(GtkWidget *widget, std::vector<ShownItem> &shown) {
    using Item = settings::SettingsViewItem;
    if (!gtk_widget_get_visible(widget))
        return;
    auto isA = [widget](const char *cssClass) { return gtk_widget_has_css_class(widget, cssClass); };
    if (GTK_IS_CHECK_BUTTON(widget)) {
        const bool inCard = gtk_widget_has_css_class(gtk_widget_get_parent(widget), "card");
        shown.push_back({inCard ? Item::sectionRow : Item::checkbox, widget});
    } else if (GTK_IS_BUTTON(widget)) {
        shown.push_back({Item::button, widget});
    } else if (GTK_IS_ENTRY(widget)) {
        shown.push_back({Item::field, widget});
    } else if (GTK_IS_SCALE(widget)) {
        shown.push_back({Item::slider, widget});
    } else if (GTK_IS_DRAWING_AREA(widget)) {
        shown.push_back({Item::logoWell, widget});
    } else if (GTK_IS_LABEL(widget)) {
        GtkWidget *before = gtk_widget_get_prev_sibling(widget);
        shown.push_back({isA("heading")                     ? Item::group
                         : isA("error")                     ? Item::error
                         : before && GTK_IS_SPINNER(before) ? Item::status
                                                            : Item::text,
                         widget});
    } else {
        for (GtkWidget *child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child))
            collectShown(child, shown);
    }
}

// What `widget` fails to show of `item`, or nothing when it shows all of it:
// its label, its value where the widget shows one, and whether it is enabled.
std::string mismatch(const ShownItem &shown, const settings::SettingsViewItem &item) {
    using Item = settings::SettingsViewItem;
    GtkWidget *w = shown.widget;
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    auto accessibleLabel = [&]() -> std::string {
        char *wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                         item.label.c_str());
        const std::string said = wrong ? "accessible label " + std::string(wrong) : "";
        g_free(wrong);
        return said;
    };
    std::string label, value;
    switch (item.kind) {
    case Item::group:
    case Item::text:
    case Item::error:
        label = text(gtk_label_get_text(GTK_LABEL(w)));
        break;
    case Item::status:
        label = text(gtk_label_get_text(GTK_LABEL(w)));
        value = gtk_widget_get_visible(gtk_widget_get_prev_sibling(w)) ? "spinning" : "";
        break;
    case Item::field:
        label = text(gtk_entry_get_placeholder_text(GTK_ENTRY(w)));
        value = text(gtk_editable_get_text(GTK_EDITABLE(w)));
        break;
    case Item::button:
        label = text(gtk_button_get_label(GTK_BUTTON(w)));
        break;
    case Item::checkbox:
    case Item::sectionRow:
        label = text(gtk_check_button_get_label(GTK_CHECK_BUTTON(w)));
        value = gtk_check_button_get_active(GTK_CHECK_BUTTON(w)) ? "on" : "off";
        break;
    case Item::slider:
    case Item::logoWell:
        // Neither shows its label but to assistive technology; their values
        // are pictures.
        if (auto wrong = accessibleLabel(); !wrong.empty())
            return wrong;
        label = item.label;
        break;
    }
    const bool hasValue = item.kind == Item::status || item.kind == Item::field ||
                          item.kind == Item::checkbox || item.kind == Item::sectionRow;
    if (label != item.label)
        return "label \"" + label + "\"";
    if (hasValue && value != item.value)
        return "value \"" + value + "\"";
    if (bool(gtk_widget_get_sensitive(w)) != item.enabled)
        return item.enabled ? "disabled" : "enabled";
    return "";
}

class SettingsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings::Branding::setLogoFileForTesting(config_.folder() / "velloc" / "Branding" / "logo.png");
        auto &center = NotificationCenter::defaultCenter();
        for (const char *name :
             {settings::settingsChangedNotification, settings::linkedMediaScopeChangedNotification})
            tokens_.push_back(center.addObserver(name, [this, name] { notifications_.push_back(name); }));
    }
    void TearDown() override {
        window_.reset();
        for (auto token : tokens_)
            NotificationCenter::defaultCenter().removeObserver(token);
        settings::Branding::setLogoFileForTesting(std::nullopt);
    }

    fs::path settingsFile() const { return config_.folder() / "velloc" / "settings.json"; }

    // Opens the window over the store as it is on disk now.
    GtkSettingsWindow &open() {
        store_ = std::make_unique<settings::SettingsStore>(settingsFile());
        window_ = std::make_unique<GtkSettingsWindow>(nullptr, queue_, clock_, *store_,
                                                      [this](bool) { ++helperStarts_; });
        window_->show();
        pump();
        notifications_.clear();
        return *window_;
    }

    GtkWidget *root() const { return GTK_WIDGET(window_->window()); }

    GtkWidget *nameField() const {
        return findWidget(root(), [](GtkWidget *w) {
            return GTK_IS_ENTRY(w) && labelled(gtk_entry_get_placeholder_text(GTK_ENTRY(w)), "Company name");
        });
    }
    GtkWidget *checkBox(const std::string &title) const {
        return findWidget(root(), [&](GtkWidget *w) {
            return GTK_IS_CHECK_BUTTON(w) && labelled(gtk_check_button_get_label(GTK_CHECK_BUTTON(w)), title);
        });
    }
    GtkWidget *button(const std::string &title) const {
        return findWidget(root(), [&](GtkWidget *w) {
            return GTK_IS_BUTTON(w) && labelled(gtk_button_get_label(GTK_BUTTON(w)), title);
        });
    }
    // What a click on a button ends in (a keyboard activation adds a pause
    // for the pressed look first).
    void click(GtkWidget *widget) const {
        g_signal_emit_by_name(widget, "clicked");
        pump();
    }
    // Return in the name field: the field's text part takes the key and
    // emits its activation, which the field passes on.
    void pressReturn(GtkWidget *field) const {
        GtkWidget *text = findWidget(field, [](GtkWidget *w) { return GTK_IS_TEXT(w); });
        ASSERT_NE(text, nullptr);
        g_signal_emit_by_name(text, "activate");
        pump();
    }
    GtkWidget *linkedMediaSwitch() const {
        return checkBox("Look for linked media only in the AAF’s folder and the folders inside it");
    }
    // The section rows' cards, top to bottom.
    std::vector<GtkWidget *> sectionCards() const {
        std::vector<GtkWidget *> cards;
        GtkWidget *list = findWidget(root(), [](GtkWidget *w) { return GTK_IS_LIST_BOX(w); });
        if (!list)
            return cards;
        for (GtkWidget *row = gtk_widget_get_first_child(list); row; row = gtk_widget_get_next_sibling(row))
            if (GTK_IS_LIST_BOX_ROW(row))
                cards.push_back(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row)));
        return cards;
    }
    // The rows as shown: each row's title and whether its box is checked.
    std::vector<std::pair<std::string, bool>> shownRows() const {
        std::vector<std::pair<std::string, bool>> rows;
        for (GtkWidget *card : sectionCards()) {
            GtkWidget *check = findWidget(card, [](GtkWidget *w) { return GTK_IS_CHECK_BUTTON(w); });
            if (check)
                rows.emplace_back(gtk_check_button_get_label(GTK_CHECK_BUTTON(check)),
                                  gtk_check_button_get_active(GTK_CHECK_BUTTON(check)));
        }
        return rows;
    }
    // Drops the row at `from` on the row at `to`, as the end of a drag does.
    void dropRow(guint from, std::size_t to) {
        const auto cards = sectionCards();
        ASSERT_LT(to, cards.size());
        GListModel *controllers = gtk_widget_observe_controllers(cards[to]);
        GtkDropTarget *target = nullptr;
        for (guint i = 0; i < g_list_model_get_n_items(controllers) && !target; ++i) {
            GObject *controller = G_OBJECT(g_list_model_get_item(controllers, i));
            if (GTK_IS_DROP_TARGET(controller))
                target = GTK_DROP_TARGET(controller);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        ASSERT_NE(target, nullptr) << "the row takes no drops";
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_UINT);
        g_value_set_uint(&value, from);
        gboolean accepted = FALSE;
        g_signal_emit_by_name(target, "drop", &value, 10.0, 10.0, &accepted);
        g_value_unset(&value);
        EXPECT_TRUE(accepted);
        pump();
    }
    // Answers the open confirmation dialog of the window.
    void answerConfirmation(int response) {
        GtkWidget *dialog = nullptr;
        GListModel *toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !dialog; ++i) {
            GObject *toplevel = G_OBJECT(g_list_model_get_item(toplevels, i));
            if (GTK_IS_MESSAGE_DIALOG(toplevel) && gtk_widget_get_visible(GTK_WIDGET(toplevel)) &&
                gtk_window_get_transient_for(GTK_WINDOW(toplevel)) == window_->window())
                dialog = GTK_WIDGET(toplevel);
            g_object_unref(toplevel);
        }
        ASSERT_NE(dialog, nullptr) << "no confirmation is open";
        gtk_dialog_response(GTK_DIALOG(dialog), response);
        pump();
    }
    // The colour the logo box shows at its centre, read from the box's own
    // drawing rendered by the window's renderer.
    std::array<int, 3> logoBoxCentre() const {
        GtkWidget *well = findWidget(root(), [](GtkWidget *w) { return GTK_IS_DRAWING_AREA(w); });
        if (!well)
            return {-1, -1, -1};
        const int width = gtk_widget_get_width(well);
        const int height = gtk_widget_get_height(well);
        GdkPaintable *paintable = gtk_widget_paintable_new(well);
        GtkSnapshot *snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
        GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
        g_object_unref(paintable);
        std::array<int, 3> rgb{-1, -1, -1};
        if (!node)
            return rgb;
        const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture *texture =
            gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(well)), node, &area);
        gsk_render_node_unref(node);
        const int w = gdk_texture_get_width(texture);
        const int h = gdk_texture_get_height(texture);
        std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
        gdk_texture_download(texture, pixels.data(), std::size_t(w) * 4);
        g_object_unref(texture);
        // Downloads are B, G, R, A in memory on this (little-endian) machine.
        const std::uint8_t *p = &pixels[(std::size_t(h / 2) * w + w / 2) * 4];
        return {p[2], p[1], p[0]};
    }
    int count(const char *notification) const {
        return int(std::count(notifications_.begin(), notifications_.end(), std::string(notification)));
    }

    test::ScopedConfigHome config_;
    SteadyClock clock_;
    MainQueue queue_{clock_};
    QueueSource source_{queue_};
    std::unique_ptr<settings::SettingsStore> store_;
    std::unique_ptr<GtkSettingsWindow> window_;
    std::vector<NotificationCenter::Token> tokens_;
    std::vector<std::string> notifications_;
    int helperStarts_ = 0;
};

// The window draws the settings view and nothing else: in every state, its
// widgets show the view's items one for one, in order, with the view's own
// texts, values and enabled states, so the window cannot say anything the
// printed settings do not.
TEST_F(SettingsWindowTest, WidgetsShowExactlyTheSettingsViewItems) {
    open();
    const fs::path logo = config_.folder() / "logo-source.png";
    test::writeBytes(logo, test::makePNG(120, 60, [](std::uint32_t, std::uint32_t) {
                         return std::array<std::uint8_t, 4>{30, 160, 90, 255};
                     }));
    const fs::path notAnImage = config_.folder() / "notes.png";
    test::writeBytes(notAnImage, std::vector<std::uint8_t>{'n', 'o', 't', 'e', 's'});
    struct State {
        const char *name;
        std::function<void(settings::SettingsEditor &)> apply;
        // Holds once the state has taken hold (a logo is read in the background).
        std::function<bool(const settings::SettingsEditor &)> reached;
    };
    const State states[] = {
        {"defaults", [](settings::SettingsEditor &) {},
         [](const settings::SettingsEditor &) { return true; }},
        {"a name, a logo that cannot be read, a hidden and a moved section, media anywhere",
         [&](settings::SettingsEditor &m) {
             m.setBrandNameText("Kestrel Post");
             m.chooseLogoFile(notAnImage);
             m.setSectionVisible(ReportSection::tracks, false);
             m.moveRows({0}, 3);
             m.setLinkedMediaFolderOnly(false);
         },
         [](const settings::SettingsEditor &m) { return m.brandingError().has_value(); }},
        {"a logo", [&](settings::SettingsEditor &m) { m.chooseLogoFile(logo); },
         [](const settings::SettingsEditor &m) { return m.brandLogo().has_value(); }},
    };
    for (const State &state : states) {
        SCOPED_TRACE(state.name);
        state.apply(window_->model());
        ASSERT_TRUE(pumpUntil([&] { return state.reached(window_->model()); }));
        pump();
        const auto items = settings::settingsViewItems(window_->model());
        std::vector<ShownItem> shown;
        collectShown(root(), shown);
        std::string expectedKinds, shownKinds;
        for (const auto &item : items)
            expectedKinds += std::to_string(int(item.kind)) + " ";
        for (const auto &item : shown)
            shownKinds += std::to_string(int(item.kind)) + " ";
        ASSERT_EQ(shownKinds, expectedKinds) << settings::settingsViewText(items);
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(mismatch(shown[i], items[i]), "") << "item " << i << ": " << items[i].label;
    }
    EXPECT_STREQ(gtk_window_get_title(window_->window()), settings::settingsWindowTitle);
}

// The window opens at a size that shows its content: its explanations wrap to a column's width
// instead of asking for their whole text on one line (it opened 1,600 pixels wide and too short
// for the lines it then wrapped into), and whatever the screen cannot hold scrolls into view.
TEST_F(SettingsWindowTest, OpensAtASizeThatShowsAllItsContent) {
    open();
    GtkWidget *scroller = gtk_window_get_child(window_->window());
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scroller));
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_width(root()) > 0; }));
    pump();
    int minimum = 0, natural = 0;
    gtk_widget_measure(scroller, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    EXPECT_LT(natural, 1100);
    EXPECT_LT(gtk_widget_get_width(root()), 1100);

    GtkWidget *page = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller));
    int needed = 0;
    gtk_widget_measure(page, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(scroller), &needed, nullptr,
                       nullptr, nullptr);
    GtkAdjustment *vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    EXPECT_GE(gtk_adjustment_get_upper(vertical), needed)
        << "the page needs " << needed << " pixels; the window shows " << gtk_widget_get_height(scroller);
}

TEST_F(SettingsWindowTest, CompanyNameIsCleanedAndStoredOnReturnAndOnClose) {
    {
        settings::SettingsStore seed(settingsFile());
        settings::AppSettings stored = seed.settings();
        stored.brandName = "Harbour Films";
        seed.commit(stored);
    }
    open();
    GtkWidget *name = nameField();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(name)), "Harbour Films") << "opens on the stored name";

    // Typing alone stores nothing; Return stores the cleaned name and the
    // field shows it.
    gtk_editable_set_text(GTK_EDITABLE(name), "  Kestrel\r\nPost  ");
    pump();
    EXPECT_EQ(readJSON(settingsFile()).value("brandName", ""), "Harbour Films");
    pressReturn(name);
    EXPECT_EQ(readJSON(settingsFile()).value("brandName", ""), "Kestrel Post");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(name)), "Kestrel Post");
    EXPECT_EQ(count(settings::settingsChangedNotification), 1);

    // A name still being typed when the window closes is stored too.
    gtk_editable_set_text(GTK_EDITABLE(name), "Tidewater Edit");
    gtk_window_close(window_->window());
    pump();
    EXPECT_FALSE(gtk_widget_get_visible(root())) << "closing hides the window";
    EXPECT_EQ(readJSON(settingsFile()).value("brandName", ""), "Tidewater Edit");
    EXPECT_EQ(count(settings::settingsChangedNotification), 2);
}

TEST_F(SettingsWindowTest, LinkedMediaSwitchWritesTheGroupFlagAndAnnouncesIt) {
    open();
    GtkWidget *scope = linkedMediaSwitch();
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(scope))) << "folder-only is the default";

    gtk_check_button_set_active(GTK_CHECK_BUTTON(scope), FALSE);
    pump();
    auto group = DefaultsStore::open(std::string(applicationGroupDefaultsDomain));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->boolValue(std::string(linkedMediaFolderOnlyKey)), false);
    EXPECT_FALSE(readLinkedMediaFolderOnly());
    EXPECT_EQ(count(settings::linkedMediaScopeChangedNotification), 1);

    // Reopening shows the stored value.
    window_.reset();
    open();
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(linkedMediaSwitch())));
}

TEST_F(SettingsWindowTest, SectionRowsHideAndReorderTheStoredSections) {
    open();
    using S = ReportSection;
    auto title = [](S section) { return std::string(settings::sectionTitle(section)); };
    const std::vector<std::pair<std::string, bool>> defaults{
        {title(S::overview), true},    {title(S::tracks), true},      {title(S::sourceFiles), true},
        {title(S::clipEvents), false}, {title(S::linkedMedia), true}, {title(S::markers), true},
    };
    EXPECT_EQ(shownRows(), defaults) << "Findings is never listed";

    // Unchecking Markers hides it.
    GtkWidget *markers = checkBox(title(S::markers));
    ASSERT_NE(markers, nullptr);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(markers), FALSE);
    pump();
    nlohmann::json stored = readJSON(settingsFile());
    EXPECT_EQ(stored["hiddenSections"].get<std::vector<std::string>>(),
              identifiers({S::clipEvents, S::markers}));
    EXPECT_EQ(count(settings::settingsChangedNotification), 1);

    // Overview dropped on Source Files lands after it; Tracks dropped on
    // Overview (now second) lands before it. Findings stays last.
    struct Drop {
        guint from;
        std::size_t to;
        std::vector<std::string> order;
    };
    const Drop drops[] = {
        {0, 2,
         identifiers({S::tracks, S::sourceFiles, S::overview, S::clipEvents, S::linkedMedia, S::markers,
                      S::warnings})},
        {0, 1,
         identifiers({S::sourceFiles, S::tracks, S::overview, S::clipEvents, S::linkedMedia, S::markers,
                      S::warnings})},
    };
    for (const Drop &drop : drops) {
        dropRow(drop.from, drop.to);
        stored = readJSON(settingsFile());
        EXPECT_EQ(stored["sectionOrder"].get<std::vector<std::string>>(), drop.order);
        EXPECT_EQ(stored["hiddenSections"].get<std::vector<std::string>>(),
                  identifiers({S::clipEvents, S::markers}))
            << "a move keeps what is hidden";
    }
    EXPECT_EQ(count(settings::settingsChangedNotification), 3);
    const auto rows = shownRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].first, title(S::sourceFiles)) << "the list follows the stored order";
    EXPECT_EQ(rows[2].first, title(S::overview));
    EXPECT_EQ(rows[5], std::make_pair(title(S::markers), false));
}

TEST_F(SettingsWindowTest, RestoreDefaultsAsksFirstThenPutsEverythingBack) {
    open();
    gtk_editable_set_text(GTK_EDITABLE(nameField()), "Kestrel Post");
    pressReturn(nameField());
    gtk_check_button_set_active(GTK_CHECK_BUTTON(linkedMediaSwitch()), FALSE);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(checkBox(settings::sectionTitle(ReportSection::clipEvents))),
                                TRUE);
    pump();
    dropRow(5, 0);
    const nlohmann::json changed = readJSON(settingsFile());
    ASSERT_EQ(changed.value("brandName", ""), "Kestrel Post");
    ASSERT_EQ(changed["hiddenSections"].size(), 0u);

    GtkWidget *restore = button("Restore Defaults");
    ASSERT_NE(restore, nullptr);
    // Cancel leaves everything as it was.
    click(restore);
    answerConfirmation(GTK_RESPONSE_CANCEL);
    EXPECT_EQ(readJSON(settingsFile()), changed);
    EXPECT_FALSE(readLinkedMediaFolderOnly());

    notifications_.clear();
    click(restore);
    answerConfirmation(1); // its second button, Restore Defaults
    const nlohmann::json restored = readJSON(settingsFile());
    EXPECT_FALSE(restored.contains("brandName"));
    EXPECT_EQ(restored["hiddenSections"].get<std::vector<std::string>>(),
              identifiers({ReportSection::clipEvents}));
    std::vector<std::string> order;
    for (ReportSection section : settings::allReportSections())
        order.emplace_back(settings::identifier(section));
    EXPECT_EQ(restored["sectionOrder"].get<std::vector<std::string>>(), order);
    EXPECT_TRUE(readLinkedMediaFolderOnly());
    EXPECT_EQ(count(settings::settingsChangedNotification), 1);
    EXPECT_EQ(count(settings::linkedMediaScopeChangedNotification), 1);

    // The widgets show the defaults again.
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(nameField())), "");
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(linkedMediaSwitch())));
    const auto rows = shownRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].first, settings::sectionTitle(ReportSection::overview));
    EXPECT_EQ(rows[3], std::make_pair(std::string(settings::sectionTitle(ReportSection::clipEvents)), false));
}

TEST_F(SettingsWindowTest, LogoBoxShowsTheChosenLogoAndItsReplacement) {
    open();
    struct Logo {
        const char *name;
        std::array<std::uint8_t, 4> colour;
    };
    // The file chooser is the desktop's own dialog; its answer is handed to
    // the window's model as the dialog would.
    for (const Logo &logo : {Logo{"red.png", {220, 20, 20, 255}}, Logo{"blue.png", {20, 20, 220, 255}}}) {
        const fs::path file = config_.folder() / logo.name;
        test::writeBytes(file,
                         test::makePNG(200, 100, [&](std::uint32_t, std::uint32_t) { return logo.colour; }));
        window_->model().chooseLogoFile(file);
        std::array<int, 3> centre{};
        pumpUntil([&] {
            centre = logoBoxCentre();
            for (int c = 0; c < 3; ++c)
                if (std::abs(centre[c] - logo.colour[c]) > 3)
                    return false;
            return true;
        });
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], logo.colour[c], 3) << logo.name << " channel " << c;
    }
    EXPECT_GE(count(settings::settingsChangedNotification), 2) << "each logo installed is announced";
}

} // namespace
} // namespace velloc::platform::gtk

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The logo decode helper is built among the tools, not beside this program.
    velloc::settings::Branding::setLogoDecodeHelperForTesting(velloc::test::toolPath("velloc-logo-decode"));
    if (!gtk_init_check()) {
        std::cout << "settings-window skipped: no display to open windows on\n";
        return 0;
    }
    return RUN_ALL_TESTS();
}
