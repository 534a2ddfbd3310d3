#pragma once
// The shell's undo history. Each frame in which the widget dispatched actions becomes one step:
// the document heads before its first action, the heads after, and the history label of that
// first action. Undo and redo never rewind the document: they write a new change that puts back,
// in every object the step changed, the values it had on the other side of the step. A value
// that changed elsewhere since (a merged edit of another writer, or a later step) is left as it
// is and counted, so nobody's later work is lost. Steps live in memory only.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/event.hpp"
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

// What a write-back did: whether it wrote anything, and how many values it left because they
// had changed elsewhere.
struct Restored {
    bool wrote = false;
    std::size_t kept = 0;
};

// Writes into doc, for every object that differs between the heads `from` and `to`, the values it
// had at `to`, wherever the document still holds the values it had at `from`. Objects that come
// back are written as copies of their content at `to`; list elements come back at their places.
// Commits the change.
Restored restore(crdt::Document &doc, const Heads &from, const Heads &to);

class History {
  public:
    static constexpr std::size_t max_steps = 100;

    // Records the step from `before` to the document's present heads, named by label; nothing
    // when the document did not change. A new step ends the redo chain.
    void record(crdt::Document &doc, const Heads &before, std::string label);
    // Undoes or redoes the latest step; answers the status text for the user.
    std::string run(crdt::Document &doc, Command command);

    // The shell's side, once per frame after the events: the widget's heads before its actions
    // since the last take, with the first action's history label, become a step. `shell_before`
    // is for what the shell dispatched itself, bypassing the widget (the palette's resource
    // actions): the heads before that, used when the widget dispatched nothing earlier.
    void take_step(widget::Widget &root, crdt::Document &doc,
                   std::optional<Heads> shell_before = std::nullopt);
    // For a key the widget left: records what the widget did so far, then undoes or redoes.
    std::string run(widget::Widget &root, crdt::Document &doc, Command command) {
        take_step(root, doc);
        return run(doc, command);
    }

    std::size_t undo_count() const { return undo_.size(); }
    std::size_t redo_count() const { return redo_.size(); }

  private:
    std::deque<Step> undo_;
    std::vector<Step> redo_;
};

} // namespace orvu_ui::history
