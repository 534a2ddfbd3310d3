/*
 * Compares the ids of the root "wb" maps; a document with none shares every history, while a
 * missing map in the other does not.
 */
#include "src/persist/same_history.hpp"

#include "src/doc/values.hpp"

namespace plenko::persist {

bool same_history(const crdt::Document &ours, const crdt::Document &other) {
    const auto mine = doc::map_at(ours, crdt::ObjId::root(), "wb");
    const auto theirs = doc::map_at(other, crdt::ObjId::root(), "wb");
    return !mine || (theirs && *mine == *theirs);
}

} // namespace plenko::persist
