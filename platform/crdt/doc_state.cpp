/*
 * Appends an applied change to DocState, updating the ascending heads list and the hash and
 * (actor, seq) indexes.
 */
#include "platform/crdt/doc_state.hpp"

#include <algorithm>

namespace crdt::detail {

void DocState::record(ChangeRecord rec) {
    auto row = static_cast<std::uint32_t>(changes.size());
    // Each dependency's hash leaves the heads; deps must name rows already recorded.
    for (auto d : rec.deps) {
        auto it = std::lower_bound(heads.begin(), heads.end(), changes[d].hash);
        if (it != heads.end() && *it == changes[d].hash) heads.erase(it);
    }
    heads.insert(std::lower_bound(heads.begin(), heads.end(), rec.hash), rec.hash);
    by_hash.emplace(rec.hash, row);
    by_seq.emplace(std::pair{rec.actor, rec.seq}, row);
    changes.push_back(std::move(rec));
}

}  // namespace crdt::detail
