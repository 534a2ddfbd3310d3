#pragma once
// The framework's application state: the CRDT document that every widget edits through actions.
// It is handed to poll_frame and handle_event; widgets keep no document of their own.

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

  private:
    crdt::Document document_;
};

} // namespace orvu_ui::state
