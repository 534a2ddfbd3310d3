/*
 * Checks the chrome layout computed when an app is opened: the toolbar, formula row, grid and tab
 * strip bands, the switch to a compact toolbar, clamped tab widths, and where the dropdown,
 * settings panel, tab popup and rename editor are placed. Label widths come from
 * estimate_text_width, 12 × 0.6 = 7.2 px per character at the default theme unless a measured
 * width is stored, plus 24 px of padding. Most tests lay out through open_app with sheet names and
 * an optional window size; the last ones call pure helpers.
 */
#include <gtest/gtest.h>

#include "paint_test_support.hpp"
#include "src/app/chrome_layout.hpp"

namespace plenko::app {
namespace {

using orvu_ui::Rect;
using orvu_ui::Rgba;
using testing::open_app;

// Toolbar labels as drawn, with the menu marker on buttons that open a menu.
std::vector<std::string> labels(const PlenkoApp &app) {
    std::vector<std::string> out;
    for (const auto &b : app.chrome.toolbar_buttons)
        out.push_back(toolbar_label(b.label, b.menu.has_value()));
    return out;
}

TEST(ChromeLayout, DefaultGeometryAt1280x800) {
    PlenkoApp app;
    open_app(app, {"Budget", "Sales"});
    const auto &ch = app.chrome;
    // Bands from the top: a 44 px toolbar and a 40 px formula row, then the grid down to a 38 px
    // tab strip; the grid viewport matches grid_rect.
    EXPECT_EQ(ch.toolbar_rect, (Rect{0, 0, 1280, 44}));
    EXPECT_EQ(ch.formula_row_rect, (Rect{0, 44, 1280, 84}));
    EXPECT_EQ(ch.tab_strip_rect, (Rect{0, 762, 1280, 800}));
    EXPECT_EQ(ch.grid_rect, (Rect{0, 84, 1280, 762}));
    EXPECT_EQ(app.grid.viewport, ch.grid_rect);
    // Name box 8 to 100, fx 100 to 129, formula bar 129 to 1272, leaving 8 px on the right.
    EXPECT_EQ(ch.name_box_rect, (Rect{8, 48, 100, 80}));
    EXPECT_EQ(ch.fx_rect, (Rect{100, 48, 129, 80}));
    EXPECT_EQ(ch.formula_bar_rect, (Rect{129, 48, 1272, 80}));
    EXPECT_EQ(labels(app), (std::vector<std::string>{"File ▾", "Format ▾", "Σ Sum", "Doc settings"}));
    // Buttons start 8 px in and 6 px down, are 32 tall and 8 apart, and each is as wide as its
    // padded label.
    double x = 8;
    for (const auto &b : ch.toolbar_buttons) {
        EXPECT_DOUBLE_EQ(b.rect.x0, x);
        EXPECT_DOUBLE_EQ(b.rect.y0, 6);
        EXPECT_DOUBLE_EQ(b.rect.height(), 32);
        EXPECT_DOUBLE_EQ(b.rect.width(),
                         padded_label_width(ch.theme_metrics, toolbar_label(b.label, b.menu.has_value())));
        x = b.rect.x1 + 8;
    }
    // The Sum button carries code 19 and Doc settings code 17.
    EXPECT_EQ(ch.toolbar_buttons[2].command, (MenuCommand{19, 0}));
    EXPECT_EQ(ch.toolbar_buttons[3].command, (MenuCommand{17, 0}));
    ASSERT_EQ(ch.tab_hits.size(), 2u);
    // Budget: 8 + 6 × 7.2 + 24 = 75.2; Sales would be 5 × 7.2 + 24 = 60, so the 64 minimum
    // applies.
    EXPECT_DOUBLE_EQ(ch.tab_hits[0].rect.x1, 8 + 6 * 7.2 + 24); // "Budget"
    EXPECT_DOUBLE_EQ(ch.tab_hits[1].rect.width(), 64);          // "Sales" is under the minimum
    // Tab hits sit 4 px below the strip's top and 2 px above the window's bottom.
    EXPECT_DOUBLE_EQ(ch.tab_hits[0].rect.y0, 766);
    EXPECT_DOUBLE_EQ(ch.tab_hits[0].rect.y1, 798);
    // The add-sheet button sits 4 px right of the last tab and is 32 px wide.
    EXPECT_DOUBLE_EQ(ch.add_sheet_rect.x0, ch.tab_hits[1].rect.x1 + 4);
    EXPECT_DOUBLE_EQ(ch.add_sheet_rect.width(), 32);
}

TEST(ChromeLayout, CompactToolbarRule) {
    struct Case {
        double scale;
        double width;
        bool compact;
    } cases[] = {
        {1.25, 700, true},  // scaled text in a window under 720 wide
        {1.25, 800, false}, // scaled text, room enough
        {1.0, 700, false},  // the four buttons need 351.2 px
        {1.0, 360, true},   // 351.2 > 360 - 16
        {1.0, 368, false},
    };
    for (const Case &c : cases) {
        PlenkoApp app;
        app.chrome.theme_metrics.text_scale = c.scale;
        open_app(app, {"Sheet1"}, c.width, 600);
        // Compact shows three buttons, the third a More menu.
        if (c.compact)
            EXPECT_EQ(labels(app), (std::vector<std::string>{"File ▾", "Format ▾", "More ▾"})) << c.width;
        else
            EXPECT_EQ(labels(app).size(), 4u) << c.scale << " " << c.width;
    }
}

TEST(ChromeLayout, TabWidthsAreClamped) {
    for (double line : {15.0, 30.0}) {
        PlenkoApp app;
        app.chrome.theme_metrics.line_height_label = line;
        // l scales the tab limits with the label line height against a base of 15: the minimum is
        // 64 × l and the maximum 180 × l.
        const double l = line / 15.0;
        // X is under the minimum and 60 n's (60 × 7.2 + 24 = 456) over the maximum; Quarterly is 9
        // × 7.2 + 24 = 88.8, above 64 at l = 1 but under 128 at l = 2, since character widths do
        // not follow l.
        open_app(app, {"X", std::string(60, 'n'), "Quarterly"});
        const auto &tabs = app.chrome.tab_hits;
        EXPECT_DOUBLE_EQ(tabs[0].rect.width(), 64 * l);
        EXPECT_DOUBLE_EQ(tabs[1].rect.width(), 180 * l);
        EXPECT_DOUBLE_EQ(tabs[2].rect.width(), std::max(9 * 7.2 + 24, 64 * l));
        EXPECT_DOUBLE_EQ(tabs[1].rect.x0, tabs[0].rect.x1 + 4);
        EXPECT_DOUBLE_EQ(app.chrome.add_sheet_rect.x0, tabs[2].rect.x1 + 4);
    }
}

TEST(ChromeLayout, EstimatesUseMeasuredLabels) {
    ThemeMetrics m = default_theme_metrics();
    // Each character costs 12 × 0.6 = 7.2 px.
    EXPECT_DOUBLE_EQ(estimate_text_width(m, "abcd"), 4 * 12 * 0.6);
    EXPECT_DOUBLE_EQ(estimate_text_width(m, "Σ▾"), 2 * 12 * 0.6); // characters, not bytes
    m.label_widths["abcd"] = 31.5;
    EXPECT_DOUBLE_EQ(estimate_text_width(m, "abcd"), 31.5);
    // Padding adds 24 to the measured 31.5.
    EXPECT_DOUBLE_EQ(padded_label_width(m, "abcd"), 55.5);
    m.text_scale = 2;
    // text_scale multiplies the estimate, doubling it here, while label_scale stays 1.0.
    EXPECT_DOUBLE_EQ(estimate_text_width(m, "xy"), 2 * 12 * 0.6 * 2);
    EXPECT_DOUBLE_EQ(label_scale(m), 1.0);
}

TEST(ChromeLayout, DropdownAnchorsUnderItsButton) {
    PlenkoApp app;
    // 360 px wide at scale 1 is compact, so the first button is File.
    open_app(app, {"Sheet1"}, 360, 600); // compact
    app.popups.open_menu = kFileMenu;
    build_menu_items(app);
    const auto &ch = app.chrome;
    ASSERT_EQ(ch.menu_items.size(), 7u);
    EXPECT_DOUBLE_EQ(ch.menu_rect.x0, ch.toolbar_buttons[0].rect.x0);
    // The dropdown hangs 4 px under its button and is 196 px wide; its first item, code 8, is
    // inset 8 px on each side and is 30 px tall.
    EXPECT_DOUBLE_EQ(ch.menu_rect.y0, ch.toolbar_buttons[0].rect.y1 + 4);
    EXPECT_DOUBLE_EQ(ch.menu_rect.width(), 196);
    EXPECT_EQ(ch.menu_items[0].command, (MenuCommand{8, 0}));
    EXPECT_EQ(ch.menu_items[0].rect, (Rect{16, ch.menu_rect.y0 + 8, 196, ch.menu_rect.y0 + 38}));

    app.popups.open_menu = kMoreMenu;
    build_menu_items(app);
    ASSERT_EQ(ch.menu_items.size(), 3u);
    EXPECT_EQ(ch.menu_items[2].command, (MenuCommand{18, 0}));

    PlenkoApp wide;
    open_app(wide, {"Sheet1"});
    wide.popups.open_menu = kMoreMenu; // no button carries the More menu
    build_menu_items(wide);
    EXPECT_TRUE(wide.chrome.menu_items.empty());
}

TEST(ChromeLayout, FormatMenuCarriesTheEffectiveOptions) {
    PlenkoApp app;
    // The Format menu reflects the document settings: EUR gives Currency option 1 and the 12-hour
    // clock gives Time option 1.
    app.view.doc_settings.currency = model::Currency::EUR;
    app.view.doc_settings.time_format = model::TimeClock::H12;
    const auto items = format_menu_items(app);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[2], (std::pair<std::string, MenuCommand>{"Currency", {2, 1}}));
    EXPECT_EQ(items[5], (std::pair<std::string, MenuCommand>{"Time", {5, 1}}));
    EXPECT_EQ(items[8], (std::pair<std::string, MenuCommand>{"Clear format", {16, 0}}));
    EXPECT_EQ(menu_command_label({18, 0}), "Show/hide formulas");
    EXPECT_EQ(menu_command_label({3, 0}), "Percent");
}

TEST(ChromeLayout, SettingsPanelCentresAndKeepsItsMinimumWidth) {
    struct Case {
        double width;
        double panel;
    } cases[] = {{1280, 440}, {400, 368}, {320, 300}, {280, 300}};
    for (const Case &c : cases) {
        PlenkoApp app;
        app.popups.settings_panel_open = true;
        open_app(app, {"Sheet1"}, c.width, 700);
        const Rect panel = app.chrome.settings_rect;
        EXPECT_DOUBLE_EQ(panel.width(), c.panel) << c.width;
        EXPECT_DOUBLE_EQ(panel.center().x, c.width / 2) << c.width;
        EXPECT_EQ(app.chrome.settings_chips.size(), 18u);
        ASSERT_EQ(app.chrome.settings_row_tops.size(), 3u);
        // The first row of chips starts 48 + 17.5 below the panel top, and every chip stays inside
        // the panel.
        EXPECT_DOUBLE_EQ(app.chrome.settings_row_tops[0], panel.y0 + 48 + 17.5);
        for (const auto &chip : app.chrome.settings_chips) {
            EXPECT_GE(chip.rect.y0, panel.y0);
            EXPECT_LE(chip.rect.y1, panel.y1);
        }
        if (c.width < 300) {
            EXPECT_TRUE(panel.x0 < 0 && panel.x1 > c.width); // past both edges
        }
    }
}

TEST(ChromeLayout, TabPopupOpensAboveItsTab) {
    PlenkoApp app;
    app.popups.popup = TabPopup{1};
    open_app(app, {"One", "Two"});
    const auto &ch = app.chrome;
    const Rect tab = ch.tab_hits[1].rect;
    // The tab menu sits 4 px above its tab, aligned with its left edge and 188 wide; its height is
    // 16 + six 30 px items + 8 + 12.5 + 4 + 20 = 240.5.
    EXPECT_DOUBLE_EQ(ch.tab_menu_rect.y1, tab.y0 - 4);
    EXPECT_DOUBLE_EQ(ch.tab_menu_rect.x0, tab.x0);
    EXPECT_DOUBLE_EQ(ch.tab_menu_rect.width(), 188);
    EXPECT_DOUBLE_EQ(ch.tab_menu_rect.height(), 16 + 6 * 30 + 8 + 12.5 + 4 + 20);
    ASSERT_EQ(ch.tab_menu_items.size(), 6u);
    EXPECT_EQ(ch.tab_menu_items[5].command, (TabMenuCommand{7, 0}));
    ASSERT_EQ(ch.swatches.size(), 7u);
    // Seven swatches 24 px apart: the first carries code 0, the last code 1 with option 5; tags 0
    // and 1 are both labelled Colour further down.
    EXPECT_EQ(ch.swatches[0].command, (TabMenuCommand{0, 0}));
    EXPECT_EQ(ch.swatches[6].command, (TabMenuCommand{1, 5}));
    EXPECT_DOUBLE_EQ(ch.swatches[1].rect.x0, ch.swatches[0].rect.x0 + 24);
    // The swatch row starts 8 + 12.5 + 4 px below the last item.
    EXPECT_DOUBLE_EQ(ch.swatches[0].rect.y0, ch.tab_menu_items[5].rect.y1 + 8 + 12.5 + 4);

    PlenkoApp short_window;
    short_window.popups.popup = TabPopup{0};
    // A 150 px window leaves no room above the tab: the menu's top is held at 4 and its height
    // shrinks.
    open_app(short_window, {"One"}, 800, 150);
    EXPECT_DOUBLE_EQ(short_window.chrome.tab_menu_rect.y0, 4);
    EXPECT_LT(short_window.chrome.tab_menu_rect.height(), 16 + 6 * 30 + 8 + 12.5 + 4 + 20);
}

TEST(ChromeLayout, RenameEditorCoversItsTab) {
    PlenkoApp app;
    app.popups.rename_label = RenameLabel{1, orvu_ui::widget::editable_label::EditableLabel("Two"), {}};
    open_app(app, {"One", "Two"});
    const Rect tab = app.chrome.tab_hits[1].rect;
    // The editor covers its tab's height, starts at its left edge and is 150 px wide.
    EXPECT_EQ(app.popups.rename_label->rect, (Rect{tab.x0, tab.y0, tab.x0 + 150, tab.y1}));
    // Sheet 5 has no tab, so after a layout at 200 wide the editor sits on the add-sheet button,
    // its right edge pushed out to at least 192.
    app.popups.rename_label->sheet = 5; // no tab: the add-sheet button
    layout_chrome(app, Rect{0, 0, 200, 600});
    const Rect add = app.chrome.add_sheet_rect;
    EXPECT_EQ(app.popups.rename_label->rect, (Rect{add.x0, add.y0, std::max(192.0, add.x1), add.y1}));
}

TEST(ChromeLayout, NameBoxCharacterFilter) {
    // Letters, accented ones included, digits, the colon and the dollar sign pass.
    for (char32_t c : {U'A', U'z', U'7', U':', U'$', U'é'})
        EXPECT_TRUE(name_box_char_filter(c)) << static_cast<std::uint32_t>(c);
    // The listed spaces, line breaks and ASCII, DEL and C1 control characters are all rejected,
    // including the no-break and ideographic spaces.
    for (char32_t c : {U' ', U'\t', U'\n', char32_t{0x85}, char32_t{0x7F}, char32_t{0x9F}, char32_t{0x1F},
                       char32_t{0x3000}, char32_t{0xA0}})
        EXPECT_FALSE(name_box_char_filter(c)) << static_cast<std::uint32_t>(c);
}

TEST(ChromeLayout, TabColoursAndMenuLabels) {
    const std::uint32_t colours[] = {0xE25B5B, 0xE08A2A, 0x3FBB53, 0x549BF5, 0xB16CF0, 0xE263B0};
    // Eight indices over six colours: indices 6 and 7 wrap back to the first two.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(sheet_tab_colour(i), Rgba::from_hex(colours[i % 6])) << i;
    const char *names[] = {"Colour",       "Colour",    "Rename",     "Duplicate",
                           "Insert sheet", "Move left", "Move right", "Delete"};
    for (std::uint32_t tag = 0; tag < 8; ++tag)
        EXPECT_EQ(sheet_tab_menu_label(tag), names[tag]);
}

} // namespace
} // namespace plenko::app
