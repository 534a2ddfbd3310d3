#pragma once
// The first action dispatched on a document since the shell last asked: the heads from before it
// and its history label. The shell's undo history makes each step start there and names it after
// that action. The executor notes every successful dispatch that writes, whoever dispatched it
// (the widget's own commands, or the shell running a palette command), so a step covers both.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/ids.hpp"

namespace crdt {
class Document;
}

namespace orvu_actions::dispatch_labels {

struct FirstDispatch {
    std::vector<crdt::ChangeHash> heads_before;
    std::string label;
};

// Keeps the dispatch unless one is already waiting for this document.
void note_dispatch(const crdt::Document &doc, std::vector<crdt::ChangeHash> heads_before, std::string_view label);
// Hands out the waiting dispatch, if any, and keeps none for the document after.
std::optional<FirstDispatch> take_first(const crdt::Document &doc);

} // namespace orvu_actions::dispatch_labels
