#pragma once
// Small pieces the selection, menu and tab commands share: dispatching an action so that a
// refusal reaches the status, the identity of a sheet by its position in the document, the
// anchors of a placed sheet, adding a sheet, and laying the open menus out again.
//
// They stand in for the same pieces of the commit and chrome-layout files while those land in
// parallel; the `interim` namespace keeps the two apart until they are joined.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/action.hpp"
#include "src/actions/action.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app::interim {

// What validation answers to a batch of more cell writes than one action accepts, as the status
// shows it; commands over selections count first and refuse with it before building anything.
inline constexpr std::string_view kTooManyCells = "Too many cells in one action";
bool over_batch_limit(std::uint64_t writes);

// The refusal's message with its first letter capitalised.
std::string refusal_status(const orvu_actions::action::ActionError &error);
// Dispatches the action; a refusal becomes the status. True when the action was applied.
bool dispatch_or_report(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action);

// The identity of the sheet at that position of the document; empty when there is none.
std::string cached_sheet_identity(const crdt::Document &doc, std::size_t index);
std::string active_sheet_identity(const PlenkoApp &app, const crdt::Document &doc);

// The sheets a placed sheet will stand between: `before` stands just after it, `after` just
// before it. `moving` (a position) is the sheet that moves, left out of the list.
struct InsertionAnchors {
    std::optional<std::string> before_sheet_id;
    std::optional<std::string> after_sheet_id;
    friend bool operator==(const InsertionAnchors &, const InsertionAnchors &) = default;
};
InsertionAnchors insertion_anchors(const PlenkoApp &app, const crdt::Document &doc, std::size_t position,
                                   std::optional<std::size_t> moving);

// Adds "Sheet{count + 1}" at the end and makes it active; a refusal shows in the status.
void add_sheet(PlenkoApp &app, crdt::Document &doc);

// Lays out the open dropdown, the settings panel and the tab popup after one of them changed.
void relayout_menus(PlenkoApp &app);

} // namespace plenko::app::interim
