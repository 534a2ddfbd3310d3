#pragma once
// The one message a persistence worker sends, and what the interface thread waits for.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/crdt/document.hpp"

namespace plenko::persist {

using Heads = std::vector<crdt::ChangeHash>;

// A saved workbook decoded by the load worker, with the heads it read there.
struct LoadedWorkbook {
    crdt::Document document;
    Heads heads;
};

// The load found no workbook file.
struct NothingSaved {};

struct LoadError {
    std::string text;
};

// The load worker's result: an error text, nothing saved, or the decoded workbook (boxed so the
// message stays small while it waits in the channel).
using LoadResult = std::variant<LoadError, NothingSaved, std::unique_ptr<LoadedWorkbook>>;

struct Loaded {
    LoadResult result;
    std::uint64_t generation = 0;
};

struct Saved {
    Heads heads;                      // the heads of the fork that was written
    std::optional<std::string> error; // none on success
    std::uint64_t generation = 0;
};

using PersistenceResult = std::variant<Loaded, Saved>;

namespace pending {
struct None {};
struct Load {
    std::uint64_t generation = 0;
};
struct Save {
    std::uint64_t generation = 0;
    Heads heads;
};
} // namespace pending

// What the poll waits for. One job at a time: a load and a save never run together.
using PendingPersistence = std::variant<pending::None, pending::Load, pending::Save>;

} // namespace plenko::persist
