#pragma once
// A cell edit whose write the workbook refuses (an input over the 32,768 bytes a cell holds, or any
// other refusal of validation) is never thrown away: the edit opens again where it was, with its
// whole text, its caret and its typing history, and the selection goes back to where it was before
// the key or press that committed it. A message says why and stays while that edit is open (it
// does not fade, and a routine "Workbook saved" does not replace it); each refusal is told again.
//
// Closing asks the same: a close the user asks for leaves the window open once, the edit included,
// and says so; a second request, once that message has been up for a second, closes without the
// edit. A signal closes at once, saying on standard error that the edit was not kept.

#include <chrono>
#include <optional>
#include <string>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/action.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// How long a close refused for an open edit must have been on screen before a second close
// request goes without the edit: a quick second press is no answer to a message not yet read.
inline constexpr std::chrono::milliseconds kEditCloseAnswerDelay{1000};

// "{Refusal} (40000 bytes; a cell holds at most 32768). The edit stays open: change it, or press
// Escape to drop it"; the part in brackets only for a text over the limit.
std::string refused_edit_message(const orvu_actions::action::ActionError &error, std::size_t bytes);

// After a commit whose write the workbook refused: reopens the edit the commit took, with the
// message as the status. False (and nothing done) when the commit took no edit.
bool reopen_refused_edit(PlenkoApp &app, const orvu_actions::action::ActionError &error);

// True while the refusal's message stands: its edit is open and nothing else was said since.
bool refused_edit_stands(const PlenkoApp &app);

// Per frame: once the edit is closed (committed or dropped), its refusal no longer stands.
void end_closed_edit_refusal(PlenkoApp &app);

// An open edit that a close could not commit, set aside while the close saves the rest.
struct EditAtClose {
    std::optional<grid::GridState::TakenEdit> held;
    // Why it was refused: "cell input is too large (40000 bytes; a cell holds at most 32768)".
    std::string reason;
    // "the open edit of A1 was not kept: {reason}"; none when nothing was refused.
    std::optional<std::string> note;
};

// Before a close saves: commits the open edit. A refused one is set aside, or dropped when the user
// already had a close refused for it at least kEditCloseAnswerDelay ago.
EditAtClose settle_edit_for_close(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now);

// After the close saved the rest: an edit set aside opens again and the report asks the window to
// stay open (a signal ends the process anyway, with the note on standard error and a failure
// status); a dropped edit makes the report say so.
orvu_ui::widget::CloseReport report_edit_at_close(PlenkoApp &app, EditAtClose edit,
                                                  orvu_ui::widget::CloseReport report,
                                                  orvu_ui::clock::Instant now);

} // namespace plenko::app
