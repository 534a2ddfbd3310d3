#pragma once
// The history label of the first action dispatched on a document since the shell last asked: the
// shell names each undo step after it. The executor notes every successful dispatch that writes.

#include <optional>
#include <string>
#include <string_view>

namespace crdt {
class Document;
}

namespace orvu_actions::dispatch_labels {

// Keeps the label unless one is already waiting for this document.
void note_dispatch(const crdt::Document &doc, std::string_view label);
// Hands out the waiting label, if any, and keeps none for the document after.
std::optional<std::string> take_first_label(const crdt::Document &doc);

} // namespace orvu_actions::dispatch_labels
