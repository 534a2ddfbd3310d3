/*
 * Lays out the window chrome as rectangles on `app.chrome`: a toolbar band at the top, the formula
 * row below it (name box, fx, formula bar), a tab strip at the bottom, and the grid between them.
 * It then lays out whichever popups are open: the dropdown menu, the settings panel and the tab
 * menu. `layout_chrome` fills the bands, updates the grid viewport, and then lays out toolbar
 * buttons, tabs and popups in that order, because the dropdown anchors on toolbar buttons and the
 * tab menu anchors on tab rectangles. `build_menu_items` clears every popup hit list before
 * rebuilding, so it can be called on its own when a popup opens or closes, using the last toolbar
 * and tab layout. Text widths come from measured label widths when present, or else from an
 * estimate.
 */
#include "src/app/chrome_layout.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "platform/orvu_ui/utf8.hpp"
#include "src/app/refresh.hpp"
#include "src/grid/paint_colours.hpp"
#include "src/model/text.hpp"

namespace plenko::app {

namespace {

using orvu_ui::Rect;

// Entries with a menu open a dropdown; the others run their command directly. The first two
// entries are the only ones kept in the compact toolbar.
constexpr std::array<ToolbarEntry, 4> kToolbar{{
    {"File", kFileMenu, MenuCommand{}},
    {"Format", kFormatMenu, MenuCommand{}},
    {"Σ Sum", std::nullopt, MenuCommand{19, 0}},
    {"Doc settings", std::nullopt, MenuCommand{17, 0}},
}};

// File menu command codes; `menu_command_label` also searches this table by code.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 7> kFileMenuItems{{
    {"New sheet", 8},
    {"Import CSV", 9},
    {"Export CSV", 10},
    {"Import Excel (.xlsx)", 11},
    {"Export Excel (.xlsx)", 12},
    {"Import Calc (.ods)", 13},
    {"Export Calc (.ods)", 14},
}};

// Indexed by the command code, so any code below 8 names a format kind.
constexpr std::array<std::string_view, 8> kFormatKindNames{"General", "Number", "Currency", "Percent",
                                                           "Date",    "Time",   "Boolean",  "Text"};
constexpr std::array<std::string_view, 4> kDateStyleNames{"ISO", "US", "EU", "Long"};
// A tab menu command's tag is its index plus 2; tags 0 and 1 belong to the colour swatches.
constexpr std::array<std::string_view, 6> kTabCommandLabels{"Rename",    "Duplicate",  "Insert sheet",
                                                            "Move left", "Move right", "Delete"};
// The currency and date groups use 255 for their Default chip. The clock group uses 2 instead,
// because its values 0 and 1 are already taken by 24-hour and 12-hour.
constexpr std::uint8_t kDefaultChip = 255;
constexpr std::uint8_t kDefaultClockChip = 2;
constexpr double kSwatchSide = 20.0;

// Menu rows are never shorter than 30, even at small text sizes.
double row_height(const ThemeMetrics &m) {
    return std::max(m.line_height_label + m.space(3), 30.0);
}

template <class Labels> double widest(const ThemeMetrics &m, const Labels &labels) {
    double w = 0.0;
    for (const auto &label : labels)
        w = std::max(w, estimate_text_width(m, label));
    return w;
}

// Width is the widest label plus padding, at least `min_width`, and at most the bounds minus
// margins. Items are appended, not replaced, so this relies on `build_menu_items` having cleared
// `menu_items` first.
void layout_dropdown_menu(PlenkoApp &app, const Rect &anchor,
                          const std::vector<std::pair<std::string, MenuCommand>> &items, double min_width) {
    auto &ch = app.chrome;
    const ThemeMetrics &m = ch.theme_metrics;
    const Rect &b = ch.bounds;
    const double rh = row_height(m);
    double largest = 0.0;
    for (const auto &item : items)
        largest = std::max(largest, estimate_text_width(m, item.first));
    const double width = std::min(std::max(largest + 4.0 * m.space(2), min_width),
                                  std::max(b.width() - 2.0 * m.space(1), 1.0));
    // Keeps the menu inside the bounds. With bounds x 0..300, a width of 196, space(1)=4 and
    // anchor.x0=200, x0 = min(200, 100) = 100, then max(100, 4) = 100.
    const double x0 = std::max(std::min(anchor.x0, b.x1 - width - m.space(1)), b.x0 + m.space(1));
    const double y0 = anchor.y1 + m.space(1);
    // Height is the padding above and below plus one row per item.
    ch.menu_rect = {x0, y0, x0 + width, y0 + 2.0 * m.space(2) + static_cast<double>(items.size()) * rh};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const double top = y0 + m.space(2) + static_cast<double>(i) * rh;
        ch.menu_items.push_back(
            {Rect{x0 + m.space(2), top, x0 + width - m.space(2), top + rh}, items[i].second});
    }
}

// The anchor is the toolbar button whose menu is open. If there is none, no menu is laid out; for
// example, `kMoreMenu` left open after the toolbar stops being compact has no button.
void layout_open_menu(PlenkoApp &app) {
    const auto &buttons = app.chrome.toolbar_buttons;
    const auto anchor = std::find_if(buttons.begin(), buttons.end(),
                                     [&](const ToolbarButton &b) { return b.menu == app.popups.open_menu; });
    if (anchor == buttons.end()) return;
    std::vector<std::pair<std::string, MenuCommand>> items;
    switch (app.popups.open_menu) {
    case kFileMenu:
        for (const auto &[label, code] : kFileMenuItems)
            items.emplace_back(std::string(label), MenuCommand{code, 0});
        layout_dropdown_menu(app, anchor->rect, items, 196.0);
        break;
    case kFormatMenu:
        layout_dropdown_menu(app, anchor->rect, format_menu_items(app), 160.0);
        break;
    case kMoreMenu:
        items = {{"AutoSum", MenuCommand{19, 0}},
                 {"Document settings", MenuCommand{17, 0}},
                 {app.grid.formula_view ? "Hide formulas" : "Show formulas", MenuCommand{18, 0}}};
        layout_dropdown_menu(app, anchor->rect, items, 190.0);
        break;
    default:
        break;
    }
}

void layout_settings_panel(PlenkoApp &app) {
    auto &ch = app.chrome;
    const ThemeMetrics &m = ch.theme_metrics;
    const Rect &b = ch.bounds;
    // Panel width stays between 300 and 440. Rows are laid out from a relative top and moved once
    // the total height is known.
    const double w = std::clamp(b.width() - 2.0 * m.space(4), 300.0, 440.0);
    const double x0 = b.center().x - w / 2.0;
    const double chh = std::max(m.space(2) + m.line_height_label, 26.0);
    const double gap = m.space(2);
    // Chips start to the right of a column wide enough for the widest group label.
    const double cx =
        x0 + m.space(5) + widest(m, std::array<std::string_view, 3>{"Currency", "Date", "Time"}) + m.space(4);
    const double wrap = x0 + w - m.space(5);
    double x = cx;
    double y = 2.0 * m.space(5) + m.line_height_body;
    bool line_start = true;
    auto place = [&](std::uint8_t group, std::uint8_t value) {
        const double width = padded_label_width(m, settings_chip_label(group, value));
        // `line_start` stops a row's first chip from wrapping, so an over-wide chip overflows its
        // row instead of leaving an empty line.
        if (x + width > wrap && !line_start) {
            x = cx;
            y += chh + gap;
        }
        ch.settings_chips.push_back({Rect{x, y, x + width, y + chh}, group, value});
        x += width + gap;
        line_start = false;
    };
    auto next_row = [&] {
        y += chh + m.space(4);
        x = cx;
        line_start = true;
    };
    std::array<double, 3> tops{};
    tops[0] = y;
    // Currency row: the Default chip, then one chip per currency index.
    place(0, kDefaultChip);
    for (std::size_t i = 0; i < model::ALL_CURRENCIES.size(); ++i)
        place(0, static_cast<std::uint8_t>(i));
    next_row();
    tops[1] = y;
    place(1, kDefaultChip);
    // Date row: the Default chip, then the four styles in `kDateStyleNames`.
    for (std::uint8_t i = 0; i < 4; ++i)
        place(1, i);
    next_row();
    tops[2] = y;
    // Clock row: Default (2), then 24-hour (0) and 12-hour (1).
    place(2, kDefaultClockChip);
    place(2, 0);
    place(2, 1);
    const double h = y + chh + m.space(5) + m.line_height_small + m.space(5);
    // Centres the panel vertically, then moves the row tops and chips by `y0` so they are in
    // window coordinates.
    const double y0 = b.center().y - h / 2.0;
    ch.settings_rect = {x0, y0, x0 + w, y0 + h};
    ch.settings_row_tops.assign(tops.begin(), tops.end());
    for (double &top : ch.settings_row_tops)
        top += y0;
    for (SettingsChip &chip : ch.settings_chips) {
        chip.rect.y0 += y0;
        chip.rect.y1 += y0;
    }
}

// The tab of the sheet, or the add-sheet button when the sheet has no tab.
Rect tab_rect_of(const ChromeLayout &ch, std::size_t sheet) {
    for (const SheetTabHit &tab : ch.tab_hits)
        if (tab.sheet == sheet) return tab.rect;
    return ch.add_sheet_rect;
}

// Only called while a tab popup is set. The menu opens above its tab; when there is too little
// room its top is clamped to the bounds, which leaves it shorter than `h`.
void layout_tab_menu(PlenkoApp &app) {
    auto &ch = app.chrome;
    const ThemeMetrics &m = ch.theme_metrics;
    const Rect &b = ch.bounds;
    const Rect anchor = tab_rect_of(ch, app.popups.popup->sheet);
    const double rh = row_height(m);
    // Wide enough for the longest command label, for 140 plus six gaps, and for 188, whichever is
    // largest.
    const double width = std::max({widest(m, kTabCommandLabels) + 4.0 * m.space(2),
                                   2.0 * m.space(2) + 140.0 + 6.0 * m.space(1), 188.0});
    const double h =
        2.0 * m.space(2) + 6.0 * rh + m.space(2) + m.line_height_small + m.space(1) + kSwatchSide;
    const double x0 = std::max(std::min(anchor.x0, b.x1 - width - m.space(2)), b.x0 + m.space(1));
    const double bottom = anchor.y0 - m.space(1);
    const double top = std::max(bottom - h, b.y0 + m.space(1));
    ch.tab_menu_rect = {x0, top, x0 + width, bottom};
    double last = top;
    for (std::uint32_t i = 0; i < kTabCommandLabels.size(); ++i) {
        const double y = top + m.space(2) + i * rh;
        ch.tab_menu_items.push_back({Rect{x0 + m.space(2), y, x0 + width - m.space(2), y + rh}, {i + 2, 0}});
        last = y + rh;
    }
    const double y = last + m.space(2) + m.line_height_small + m.space(1);
    double x = x0 + m.space(2);
    // The first swatch carries {0, 0}; each palette swatch carries {1, i} for colour index i.
    ch.swatches.push_back({Rect{x, y, x + kSwatchSide, y + kSwatchSide}, {0, 0}});
    for (std::uint32_t i = 0; i < grid::kSheetTabColours.size(); ++i) {
        x += kSwatchSide + m.space(1);
        ch.swatches.push_back({Rect{x, y, x + kSwatchSide, y + kSwatchSide}, {1, i}});
    }
}

void layout_toolbar(PlenkoApp &app, double ch_h) {
    auto &ch = app.chrome;
    const ThemeMetrics &m = ch.theme_metrics;
    const Rect &bar = ch.toolbar_rect;
    ch.toolbar_buttons.clear();
    double natural = 0.0;
    for (const ToolbarEntry &e : kToolbar)
        natural += padded_label_width(m, toolbar_label(e.label, e.menu.has_value())) + m.space(2);
    // Compact when text is scaled up and the bar is narrower than 720, or when the natural width
    // of all buttons would not fit.
    const bool compact =
        (m.text_scale > 1.0 && bar.width() < 720.0) || natural > bar.width() - 2.0 * m.space(2);
    // Buttons are centred vertically in the bar.
    const double top = bar.y0 + (bar.height() - ch_h) / 2.0;
    double x = bar.x0 + m.space(2);
    auto add = [&](std::string_view label, std::optional<ToolbarMenu> menu, MenuCommand command) {
        const double w = padded_label_width(m, toolbar_label(label, menu.has_value()));
        ch.toolbar_buttons.push_back({std::string(label), Rect{x, top, x + w, top + ch_h}, command, menu});
        x += w + m.space(2);
    };
    const std::size_t shown = compact ? 2 : kToolbar.size();
    for (std::size_t i = 0; i < shown; ++i)
        add(kToolbar[i].label, kToolbar[i].menu, kToolbar[i].command);
    // Compact mode shows File and Format, then a More button whose menu carries AutoSum, settings
    // and the formula toggle.
    if (compact) add("More", kMoreMenu, MenuCommand{});
}

void layout_tabs(PlenkoApp &app) {
    auto &ch = app.chrome;
    const ThemeMetrics &m = ch.theme_metrics;
    const double l = label_scale(m);
    // Tab height is at least 32 scaled by the text scale.
    const double th = std::max(m.line_height_label + m.space(3), 32.0 * m.text_scale);
    const double top = ch.tab_strip_rect.y0 + m.space(1);
    double x = ch.tab_strip_rect.x0 + m.space(2);
    ch.tab_hits.clear();
    // Records the names, colours and active sheet this layout was made from.
    ch.tabs_laid_out_for = {app.view.sheet_names, app.view.sheet_colors, app.view.active_sheet};
    for (std::size_t i = 0; i < app.view.sheet_names.size(); ++i) {
        // Tab width is the name plus padding, clamped between 64 and 180 times the label scale.
        const double w = std::clamp(estimate_text_width(m, app.view.sheet_names[i]) + 2.0 * m.space(3),
                                    64.0 * l, 180.0 * l);
        ch.tab_hits.push_back({Rect{x, top, x + w, top + th}, i});
        x += w + m.space(1);
    }
    ch.add_sheet_rect = {x, top, x + th, top + th};
    if (auto &rename = app.popups.rename_label) {
        const Rect t = tab_rect_of(ch, rename->sheet);
        // The rename field is at least as wide as its tab. It is widened to 150 times the label
        // scale but stops at the bounds' right margin; with l=1, a tab at x0=100 gets x1 =
        // max(min(250, right margin), tab x1).
        rename->rect = {t.x0, t.y0, std::max(std::min(t.x0 + 150.0 * l, ch.bounds.x1 - m.space(2)), t.x1),
                        t.y1};
    }
}

} // namespace

std::span<const ToolbarEntry> toolbar_table() {
    return kToolbar;
}

void layout_chrome(PlenkoApp &app, Rect bounds) {
    app.chrome.bounds = bounds;
    layout_chrome(app);
}

void layout_chrome(PlenkoApp &app) {
    auto &ch = app.chrome;
    const ThemeMetrics &m = ch.theme_metrics;
    const double s = m.text_scale;
    const Rect b = ch.bounds;
    // Control height is at least 32 scaled by the text scale; the toolbar band is at least 44
    // high.
    const double ch_h = std::max(m.space(3) + m.line_height_label, 32.0 * s);
    ch.toolbar_rect = {b.x0, b.y0, b.x1, b.y0 + std::max(m.space(3) + ch_h, 44.0)};
    const double row_top = ch.toolbar_rect.y1;
    ch.formula_row_rect = {b.x0, row_top, b.x1,
                           row_top + std::max(m.line_height_body + m.space(2), 32.0 * s) + 2.0 * m.space(1)};
    // The tab strip is measured up from the bottom edge, and the grid fills the space between the
    // formula row and the tab strip.
    ch.tab_strip_rect = {b.x0, b.y1 - (ch_h + m.space(1) + 2.0), b.x1, b.y1};
    ch.grid_rect = {b.x0, ch.formula_row_rect.y1, b.x1, ch.tab_strip_rect.y0};
    // Scroll clamping and a grid redraw happen only when the viewport really changed.
    if (app.grid.viewport != ch.grid_rect) {
        app.grid.viewport = ch.grid_rect;
        app.grid.clamp_scroll();
        app.grid.redraw = true;
    }
    layout_toolbar(app, ch_h);

    const Rect &row = ch.formula_row_rect;
    const double x0 = row.x0 + m.space(2);
    const double y0 = row.y0 + m.space(1), y1 = row.y1 - m.space(1);
    // The name box is at least 92 wide.
    ch.name_box_rect = {x0, y0, x0 + std::max(2.0 * m.space(2) + m.name_box_text_width, 92.0), y1};
    const double fx_x0 = ch.name_box_rect.x1;
    ch.fx_rect = {fx_x0, y0, fx_x0 + 2.0 * m.space(2) + m.fx_width, y1};
    // The formula bar takes the rest of the row; the max keeps x1 no smaller than x0 in narrow
    // windows.
    ch.formula_bar_rect = {ch.fx_rect.x1, y0, std::max(row.x1 - m.space(2), ch.fx_rect.x1), y1};

    layout_tabs(app);
    build_menu_items(app);
}

// Clears all four popup hit lists before any layout, because each layout function only appends.
void build_menu_items(PlenkoApp &app) {
    auto &ch = app.chrome;
    ch.menu_items.clear();
    ch.settings_chips.clear();
    ch.tab_menu_items.clear();
    ch.swatches.clear();
    layout_open_menu(app);
    if (app.popups.settings_panel_open) layout_settings_panel(app);
    if (app.popups.popup) layout_tab_menu(app);
}

std::string toolbar_label(std::string_view label, bool has_menu) {
    std::string out(label);
    if (has_menu) out += " ▾";
    return out;
}

// Currency, date and time items carry the current effective setting as their option. "Clear
// format" uses code 16.
std::vector<std::pair<std::string, MenuCommand>> format_menu_items(const PlenkoApp &app) {
    const doc::EffectiveSettings s = effective_settings(app);
    auto item = [](std::uint8_t kind, std::uint8_t option) {
        return std::pair<std::string, MenuCommand>{std::string(kFormatKindNames[kind]),
                                                   MenuCommand{kind, option}};
    };
    return {item(0, 0),
            item(1, 0),
            item(2, static_cast<std::uint8_t>(s.currency)),
            item(3, 0),
            item(4, static_cast<std::uint8_t>(s.date_format)),
            item(5, static_cast<std::uint8_t>(s.time_format)),
            item(6, 0),
            item(7, 0),
            {"Clear format", MenuCommand{16, 0}}};
}

// Codes below 8 name format kinds, then the File table is searched, then the fixed codes; any
// other code gives an empty label.
std::string menu_command_label(MenuCommand command) {
    if (command.code < kFormatKindNames.size()) return std::string(kFormatKindNames[command.code]);
    for (const auto &[label, code] : kFileMenuItems)
        if (code == command.code) return std::string(label);
    switch (command.code) {
    case 16:
        return "Clear format";
    case 17:
        return "Document settings";
    case 18:
        return "Show/hide formulas";
    case 19:
        return "AutoSum";
    default:
        return {};
    }
}

// A measured width for the exact text wins. Otherwise the estimate is scalars × font(2) × 0.6 ×
// text scale: "File" with font(2)=14 and scale 1 gives 4 × 14 × 0.6 = 33.6.
double estimate_text_width(const ThemeMetrics &metrics, std::string_view text) {
    if (auto it = metrics.label_widths.find(std::string(text)); it != metrics.label_widths.end())
        return it->second;
    const std::size_t n = orvu_ui::utf8::scalar_count(text);
    const double chars =
        n > std::numeric_limits<std::uint32_t>::max() ? 4294967295.0 : static_cast<double>(n);
    return chars * metrics.font(2) * 0.6 * metrics.text_scale;
}

double padded_label_width(const ThemeMetrics &metrics, std::string_view text) {
    return estimate_text_width(metrics, text) + 2.0 * metrics.space(3);
}

// For example, a label line height of 18 gives 1.2; anything up to 15 gives 1.
double label_scale(const ThemeMetrics &metrics) {
    return std::max(metrics.line_height_label / 15.0, 1.0);
}

// The index wraps around the palette, so any sheet index gets a colour.
orvu_ui::Rgba sheet_tab_colour(std::size_t index) {
    return orvu_ui::Rgba::from_hex(grid::kSheetTabColours[index % grid::kSheetTabColours.size()]);
}

// Tags 0 and 1 are the swatches; tags 2 to 7 map to the command labels; anything larger gives an
// empty label.
std::string_view sheet_tab_menu_label(std::uint32_t tag) {
    if (tag <= 1) return "Colour";
    if (tag - 2 < kTabCommandLabels.size()) return kTabCommandLabels[tag - 2];
    return {};
}

// Rejects white space, C0 control characters, DEL and C1 control characters.
bool name_box_char_filter(char32_t c) {
    return !model::is_white_space(c) && c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

// Collects every label the chrome can show: toolbar, sheet names, tab menu, File and Format menus,
// and the settings chips with their group names.
std::vector<std::string> chrome_labels(const PlenkoApp &app) {
    std::vector<std::string> out;
    for (const ToolbarEntry &e : kToolbar)
        out.push_back(toolbar_label(e.label, e.menu.has_value()));
    out.insert(out.end(), app.view.sheet_names.begin(), app.view.sheet_names.end());
    for (std::string_view label : kTabCommandLabels)
        out.emplace_back(label);
    out.emplace_back("Colour");
    for (const auto &item : kFileMenuItems)
        out.emplace_back(item.first);
    for (auto &item : format_menu_items(app))
        out.push_back(std::move(item.first));
    out.emplace_back("Default");
    for (model::Currency c : model::ALL_CURRENCIES)
        out.emplace_back(model::currency_code(c));
    for (std::string_view name : kDateStyleNames)
        out.emplace_back(name);
    out.emplace_back("24-hour");
    out.emplace_back("12-hour");
    out.emplace_back("Currency");
    out.emplace_back("Date");
    out.emplace_back("Time");
    return out;
}

// The chip value each group currently holds. An unset setting gives the group's Default chip
// value, matching the values chips are laid out with.
std::uint8_t settings_panel_choice(const PlenkoApp &app, std::uint8_t group) {
    const doc::DocSettings &s = app.view.doc_settings;
    switch (group) {
    case 0:
        return s.currency ? static_cast<std::uint8_t>(*s.currency) : kDefaultChip;
    case 1:
        return s.date_format ? static_cast<std::uint8_t>(*s.date_format) : kDefaultChip;
    default:
        return s.time_format ? static_cast<std::uint8_t>(*s.time_format) : kDefaultClockChip;
    }
}

// Out-of-range values in the currency and date groups read "Default", which covers 255. In the
// clock group, 2 reads "Default", and any other value is 12-hour when odd and 24-hour when even.
std::string settings_chip_label(std::uint8_t group, std::uint8_t value) {
    switch (group) {
    case 0:
        if (value < model::ALL_CURRENCIES.size())
            return std::string(model::currency_code(model::ALL_CURRENCIES[value]));
        return "Default";
    case 1:
        if (value < kDateStyleNames.size()) return std::string(kDateStyleNames[value]);
        return "Default";
    default:
        if (value == kDefaultClockChip) return "Default";
        return (value & 1) ? "12-hour" : "24-hour";
    }
}

} // namespace plenko::app
