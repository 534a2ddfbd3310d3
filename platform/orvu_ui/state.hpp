#pragma once
// The framework's application state: the CRDT document that every widget edits through actions.
// It is handed to poll_frame and handle_event; widgets keep no document of their own.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/crdt/document.hpp"

namespace orvu_ui::state {

class State {
  public:
    // A state holding a new empty document (with a fresh actor).
    State();
    explicit State(crdt::Document document) : document_(std::move(document)) {}
    static State create() { return State(); }

    crdt::Document& document() { return document_; }
    const crdt::Document& document() const { return document_; }

    // The first action the shell itself dispatched (a palette command) since the undo history
    // last asked: the heads before it and its history label. Later ones keep the first.
    struct Dispatched {
        std::vector<crdt::ChangeHash> heads_before;
        std::string label;
    };
    void note_dispatch(std::vector<crdt::ChangeHash> heads_before, std::string label) {
        if (!dispatched_) dispatched_ = Dispatched{std::move(heads_before), std::move(label)};
    }
    std::optional<Dispatched> take_dispatch() { return std::exchange(dispatched_, std::nullopt); }

  private:
    crdt::Document document_;
    std::optional<Dispatched> dispatched_;
};

} // namespace orvu_ui::state
