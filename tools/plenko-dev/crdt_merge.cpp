// plenko-dev crdt merge A B OUT: merges B's changes into A and saves the result.
#include "tools/plenko-dev/crdt_common.hpp"

namespace plenko::dev::crdt_tool {

int run_merge(const Args& args) {
    if (args.size() != 3) return fail("usage: crdt merge A B OUT");
    auto a = load_document(args[0]);
    if (!a) return 1;
    auto b = load_document(args[1]);
    if (!b) return 1;
    if (auto ok = a->merge(*b); !ok) return fail("merge: " + ok.error().message());
    return save_document(*a, args[2]) ? 0 : 1;
}

}  // namespace plenko::dev::crdt_tool
