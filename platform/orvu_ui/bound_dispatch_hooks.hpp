#pragma once
// Hooks around a typed action that an application dispatches itself.
//
// The framework relates such dispatches to the document history only while it records one
// (for instance while a bound node's activation runs): then `typed_action_before` gives the heads
// before the action and the application reports the heads after it with `report_typed_action`.
// Outside a recording the hook gives none and reports are ignored.

#include <optional>
#include <vector>

#include "platform/crdt/document.hpp"

namespace orvu_ui::bound_dispatch {

using Heads = std::vector<crdt::ChangeHash>;

std::optional<Heads> typed_action_before(crdt::Document &doc);
void report_typed_action(crdt::Document &doc, const Heads &before, const Heads &after);

struct TypedActionRecord {
    Heads before;
    Heads after;
    friend bool operator==(const TypedActionRecord &, const TypedActionRecord &) = default;
};

// Records the typed actions dispatched on one document, on this thread, while it lives. Nested
// recorders of the same document: the innermost one records.
class TypedActionRecorder {
  public:
    explicit TypedActionRecorder(const crdt::Document &doc);
    ~TypedActionRecorder();
    TypedActionRecorder(const TypedActionRecorder &) = delete;
    TypedActionRecorder &operator=(const TypedActionRecorder &) = delete;

    const std::vector<TypedActionRecord> &records() const { return records_; }

  private:
    friend void report_typed_action(crdt::Document &, const Heads &, const Heads &);
    friend std::optional<Heads> typed_action_before(crdt::Document &);

    const crdt::Document *doc_;
    std::vector<TypedActionRecord> records_;
};

} // namespace orvu_ui::bound_dispatch
