#pragma once
// The whole state behind a Document: the op set, the applied changes and the queue of changes
// waiting for their dependencies. Internal to the crdt library.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/crdt/change.hpp"
#include "platform/crdt/op_set.hpp"

namespace crdt::detail {

struct HashHasher {
    std::size_t operator()(const ChangeHash& h) const {
        std::size_t v;
        std::memcpy(&v, h.bytes.data(), sizeof v);
        return v;
    }
};

struct ChangeRecord {
    ChangeHash hash;
    std::uint32_t actor = 0;  // index in the op set's actor table
    std::uint64_t seq = 0;
    std::uint32_t start_op = 0;
    std::uint32_t max_op = 0;  // start_op + number of ops - 1
    std::int64_t time = 0;
    std::optional<std::string> message;
    std::vector<std::uint32_t> deps;  // row numbers of the dependencies, in ascending hash order
    Bytes extra;
    Bytes raw;  // the uncompressed change chunk
};

struct DocState {
    OpSet ops;
    std::vector<ChangeRecord> changes;  // in application order (a topological order)
    std::unordered_map<ChangeHash, std::uint32_t, HashHasher> by_hash;
    std::vector<ChangeHash> heads;  // ascending
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint32_t> by_seq;  // (actor, seq) -> row
    std::vector<DecodedChange> queue;  // waiting for dependencies

    // Records an applied change and moves the heads.
    void record(ChangeRecord rec);
};

}  // namespace crdt::detail
