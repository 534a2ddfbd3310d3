#pragma once
// The sheet-tab popup: opening it, its commands (rename, duplicate, insert, move, delete, tab
// colour) and the inline rename editor over a tab.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/geometry.hpp"
#include "src/app/chrome_records.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// The popup's commands as the chrome records store them (tag and value).
inline constexpr std::uint32_t kTabClearColour = 0;
inline constexpr std::uint32_t kTabSetColour = 1;
inline constexpr std::uint32_t kTabRename = 2;
inline constexpr std::uint32_t kTabDuplicate = 3;
inline constexpr std::uint32_t kTabInsertSheet = 4;
inline constexpr std::uint32_t kTabMoveLeft = 5;
inline constexpr std::uint32_t kTabMoveRight = 6;
inline constexpr std::uint32_t kTabDelete = 7;

void open_tab_menu(PlenkoApp &app, std::size_t sheet);

// Runs one popup command on the sheet at that position; every command ends with a redraw. A
// command the document refuses shows the refusal and leaves the active sheet as it was.
void run_tab_menu_command(PlenkoApp &app, crdt::Document &doc, std::size_t sheet, TabMenuCommand command);

// Where the rename editor of a sheet's tab goes: the tab, widened to at least 150 (scaled) where
// the window has room.
orvu_ui::Rect rename_label_rect(const PlenkoApp &app, std::size_t sheet);

// Carries out what the open rename editor decided: a committed new name renames the sheet, a
// cancel closes the editor, no outcome yet leaves it open.
void finish_sheet_rename(PlenkoApp &app, crdt::Document &doc);

} // namespace plenko::app
