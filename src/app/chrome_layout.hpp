#pragma once
// The chrome around the grid: the toolbar and its buttons, the formula row, the grid area, the
// sheet tabs, and the floating pieces (open dropdown, settings panel, tab popup, rename editor).
// Text widths come from the measured theme metrics, never from measuring here.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/orvu_ui/color.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/theme_metrics.hpp"

namespace plenko::app {

// One entry of the toolbar table.
struct ToolbarEntry {
    std::string_view label;
    std::optional<ToolbarMenu> menu;
    MenuCommand command;
};
std::span<const ToolbarEntry> toolbar_table();

// Lays out everything inside `chrome.bounds`; the grid's viewport follows the grid area.
void layout_chrome(PlenkoApp &app);
// Sets the bounds first.
void layout_chrome(PlenkoApp &app, orvu_ui::Rect bounds);
// The open dropdown, the settings panel and the tab popup only.
void build_menu_items(PlenkoApp &app);

// "{label} ▾" for a button that opens a menu, the label otherwise.
std::string toolbar_label(std::string_view label, bool has_menu);
// The Format menu, with the effective currency, date style and clock as the options.
std::vector<std::pair<std::string, MenuCommand>> format_menu_items(const PlenkoApp &app);
// The label of a dropdown row by its command.
std::string menu_command_label(MenuCommand command);

double estimate_text_width(const ThemeMetrics &metrics, std::string_view text);
double padded_label_width(const ThemeMetrics &metrics, std::string_view text);
double label_scale(const ThemeMetrics &metrics);

orvu_ui::Rgba sheet_tab_colour(std::size_t index);
std::string_view sheet_tab_menu_label(std::uint32_t tag);

// What the name box accepts as typed: no white space and no control characters.
bool name_box_char_filter(char32_t c);

// Every chrome label whose width the layout needs, in measuring order.
std::vector<std::string> chrome_labels(const PlenkoApp &app);

// The settings panel's current choice per group: the document's override as a chip value, or
// the "Default" chip's value when there is none.
std::uint8_t settings_panel_choice(const PlenkoApp &app, std::uint8_t group);
// A settings chip's label.
std::string settings_chip_label(std::uint8_t group, std::uint8_t value);

} // namespace plenko::app
