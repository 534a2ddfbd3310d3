#include "platform/orvu_actions/dispatch_labels.hpp"

#include <map>
#include <mutex>

namespace orvu_actions::dispatch_labels {

namespace {

std::mutex mutex;
// By document address; an entry lives from a dispatch until the shell takes it.
std::map<const crdt::Document *, std::string> waiting;

} // namespace

void note_dispatch(const crdt::Document &doc, std::string_view label) {
    std::lock_guard lock(mutex);
    waiting.try_emplace(&doc, label);
}

std::optional<std::string> take_first_label(const crdt::Document &doc) {
    std::lock_guard lock(mutex);
    auto node = waiting.extract(&doc);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
}

} // namespace orvu_actions::dispatch_labels
