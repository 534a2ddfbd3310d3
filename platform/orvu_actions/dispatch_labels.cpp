#include "platform/orvu_actions/dispatch_labels.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "platform/crdt/document.hpp"

namespace orvu_actions::dispatch_labels {

namespace {

// A document by its address and its actor: a document that ends and another that later takes its
// address has another actor, so it never inherits what the first left waiting.
using DocKey = std::pair<const crdt::Document *, std::vector<std::uint8_t>>;

DocKey key_of(const crdt::Document &doc) {
    const auto actor = doc.actor_id().bytes();
    return {&doc, std::vector<std::uint8_t>(actor.begin(), actor.end())};
}

std::mutex mutex;
// An entry lives from a dispatch until the shell takes it.
std::map<DocKey, FirstDispatch> waiting;

} // namespace

void note_dispatch(const crdt::Document &doc, std::vector<crdt::ChangeHash> heads_before, std::string_view label) {
    std::lock_guard lock(mutex);
    waiting.try_emplace(key_of(doc), FirstDispatch{std::move(heads_before), std::string(label)});
}

std::optional<FirstDispatch> take_first(const crdt::Document &doc) {
    std::lock_guard lock(mutex);
    auto node = waiting.extract(key_of(doc));
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
}

} // namespace orvu_actions::dispatch_labels
