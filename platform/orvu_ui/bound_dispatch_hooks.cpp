/*
 * Keeps a per-thread stack of live recorders; both hooks search it from the innermost end for one
 * bound to the document, so a nested recorder of the same document shadows an outer one.
 */
#include "platform/orvu_ui/bound_dispatch_hooks.hpp"

#include <algorithm>

namespace orvu_ui::bound_dispatch {

namespace {

// Active recorders of this thread, innermost last. Everything here runs on the UI thread.
thread_local std::vector<TypedActionRecorder *> active;

} // namespace

TypedActionRecorder::TypedActionRecorder(const crdt::Document &doc) : doc_(&doc) {
    active.push_back(this);
}

TypedActionRecorder::~TypedActionRecorder() {
    auto it = std::find(active.rbegin(), active.rend(), this);
    // std::next(it).base() turns the reverse iterator into the forward iterator pointing at this
    // same element.
    if (it != active.rend()) active.erase(std::next(it).base());
}

std::optional<Heads> typed_action_before(crdt::Document &doc) {
    for (auto it = active.rbegin(); it != active.rend(); ++it)
        if ((*it)->doc_ == &doc) return doc.heads();
    return std::nullopt;
}

void report_typed_action(crdt::Document &doc, const Heads &before, const Heads &after) {
    for (auto it = active.rbegin(); it != active.rend(); ++it) {
        if ((*it)->doc_ == &doc) {
            (*it)->records_.push_back({before, after});
            return;
        }
    }
}

} // namespace orvu_ui::bound_dispatch
