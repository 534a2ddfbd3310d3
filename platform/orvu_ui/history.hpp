#pragma once
// The shell's undo history. Each frame in which the widget dispatched actions becomes one step:
// the document heads before its first action, the heads after, and the history label of that
// first action. Undo and redo never rewind the document: they write a new change that puts back,
// at every place the step changed, the value it had on the other side of the step. A place is
// found by its path from the root (map keys, and list elements by identity), never by the CRDT
// object that held it then: an object that a step or a restore made anew (a sheet moved, a cell
// brought back) is the same place. A value that changed elsewhere since (a merged edit of another
// writer) is left as it is and counted, so nobody's later work is lost. Steps live in memory only.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::history {

using Heads = std::vector<crdt::ChangeHash>;

struct Step {
    Heads before;
    Heads after;
    std::string label;
};

enum class Command { Undo, Redo };

// Control+Z undoes; Control+Shift+Z and Control+Y redo. Only key presses count.
std::optional<Command> command_for_key(const event::Event &event, event::Modifiers modifiers);

// What a write-back did: whether it wrote anything, how many values it left because they had
// changed elsewhere, and the places it wrote, in the order written (paths from the root).
struct Restored {
    bool wrote = false;
    std::size_t kept = 0;
    Places places;
};

// Writes into doc, at every place whose content differs between the heads `from` and `to`, the
// content it had at `to`, wherever the document still holds what it had at `from`. Objects that
// come back are written as copies of their content at `to`; list elements come back at their
// places, in the order they had at `to`. Commits what it wrote.
// A list element that has no identity of its own is named by its element id; when a restore
// makes one anew, the new element stands for the old one from then on: new name to old name.
using Aliases = std::map<std::string, std::string>;
Restored restore(crdt::Document &doc, const Heads &from, const Heads &to, Aliases *aliases = nullptr);

class History {
  public:
    static constexpr std::size_t max_steps = 100;

    // Records the step from `before` to the document's present heads, named by label; nothing
    // when the document did not change. A new step ends the redo chain.
    void record(crdt::Document &doc, const Heads &before, std::string label);
    // Undoes or redoes the latest step: the status for the user and the places written.
    widget::HistoryOutcome outcome(crdt::Document &doc, Command command);
    // The same, the status text alone.
    std::string run(crdt::Document &doc, Command command) {
        auto o = outcome(doc, command);
        return o.action + o.kept;
    }

    // The shell's side: the heads before the first action dispatched since the last take, with
    // that action's history label, become a step. The shell's own dispatch (kept in its State)
    // comes first; else the widget's.
    void take_step(widget::Widget &root, state::State &state);
    // The widget's dispatches only.
    void take_step(widget::Widget &root, crdt::Document &doc);
    // The same with the widget's dispatches only, the status text alone.
    std::string run(widget::Widget &root, crdt::Document &doc, Command command) {
        take_step(root, doc);
        return run(doc, command);
    }
    // For a key the widget left: records what the widget did so far, then undoes or redoes.
    widget::HistoryOutcome outcome(widget::Widget &root, state::State &state, Command command) {
        take_step(root, state);
        return outcome(state.document(), command);
    }

    std::size_t undo_count() const { return undo_.size(); }
    std::size_t redo_count() const { return redo_.size(); }

  private:
    // Whether any place holds other content after a step than before it.
    bool changes_content(crdt::Document &doc, const Heads &before, const Heads &after);

    std::deque<Step> undo_;
    std::vector<Step> redo_;
    Aliases aliases_;
};

} // namespace orvu_ui::history
