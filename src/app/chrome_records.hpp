#pragma once
// The records the chrome layout fills and the event routing hit-tests: toolbar buttons, dropdown
// rows, settings chips, sheet tabs and the rows and swatches of the sheet-tab popup.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/orvu_ui/editable_label.hpp"
#include "platform/orvu_ui/geometry.hpp"

namespace plenko::app {

// The open toolbar dropdown: 0 none, 1 File, 2 Format, 3 More.
using ToolbarMenu = std::uint8_t;
inline constexpr ToolbarMenu kNoMenu = 0;
inline constexpr ToolbarMenu kFileMenu = 1;
inline constexpr ToolbarMenu kFormatMenu = 2;
inline constexpr ToolbarMenu kMoreMenu = 3;

// A toolbar or dropdown command: a code and an argument byte. Codes 0-7 set the number format of
// that kind with the argument as its option; 8-19 are the sheet, file, format, settings, formula
// view and AutoSum commands; 255 in the code means no command.
struct MenuCommand {
    std::uint8_t code = 255;
    std::uint8_t arg = 0;
    bool is_none() const { return code == 255; }
    friend bool operator==(const MenuCommand &, const MenuCommand &) = default;
};

struct ToolbarButton {
    std::string label; // without the menu marker
    orvu_ui::Rect rect{};
    MenuCommand command{};
    std::optional<ToolbarMenu> menu;
};

struct MenuItem {
    orvu_ui::Rect rect{};
    MenuCommand command{};
};

// A chip of the document-settings panel: group 0 currency, 1 date style, 2 time clock.
struct SettingsChip {
    orvu_ui::Rect rect{};
    std::uint8_t group = 0;
    std::uint8_t value = 0;
};

struct SheetTabHit {
    orvu_ui::Rect rect{};
    std::size_t sheet = 0;
};

// A command of the sheet-tab popup: tag 0 no colour, 1 the palette colour in `value`, 2-7 Rename,
// Duplicate, Insert sheet, Move left, Move right, Delete.
struct TabMenuCommand {
    std::uint32_t tag = 0;
    std::uint32_t value = 0;
    friend bool operator==(const TabMenuCommand &, const TabMenuCommand &) = default;
};

struct TabMenuItem {
    orvu_ui::Rect rect{};
    TabMenuCommand command{};
};

// The sheet-tab popup, open for one sheet.
struct TabPopup {
    std::size_t sheet = 0;
    friend bool operator==(const TabPopup &, const TabPopup &) = default;
};

} // namespace plenko::app
