// plenko-dev crdt: document files in the Automerge format (dump, apply, merge; one file each).
#include <fstream>
#include <iostream>

#include "tools/plenko-dev/crdt_common.hpp"

namespace plenko::dev::crdt_tool {

namespace {

// Hands everything after the first argument to the handler for the subcommand that argument names.
int run(const Args& args) {
    if (!args.empty()) {
        Args rest(args.begin() + 1, args.end());
        if (args[0] == "dump") return run_dump(rest);
        if (args[0] == "apply") return run_apply(rest);
        if (args[0] == "merge") return run_merge(rest);
        if (args[0] == "diff") return run_diff(rest);
    }
    // Both an empty argument list and an unknown subcommand end here, and exit code 2 sets usage
    // errors apart from failures, which return 1.
    std::cerr << "usage: plenko-dev crdt dump FILE [HEADS] | apply IN OUT SCRIPT | merge A B OUT | diff FILE "
                 "BEFORE AFTER\n";
    return 2;
}

const Command cmd{"crdt",
                  "crdt dump FILE [HEADS] | apply IN OUT SCRIPT | merge A B OUT | diff FILE BEFORE AFTER   "
                  "Automerge document files",
                  run};

}  // namespace

// Returns 1 so that callers can write return fail(...) and exit with the failure code in one step.
int fail(const std::string& message) {
    std::cerr << "plenko-dev crdt: " << message << "\n";
    return 1;
}

std::optional<crdt::Document> load_document(const std::string& path) {
    // "-" is caught before read_file, so it gives a new empty document instead of reading stdin.
    if (path == "-") return crdt::Document();
    std::string bytes;
    if (!read_file(path, bytes)) {
        fail("cannot read " + path);
        return std::nullopt;
    }
    auto doc = crdt::Document::load(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!doc) {
        fail(path + ": " + doc.error().message());
        return std::nullopt;
    }
    return std::move(*doc);
}

bool save_document(crdt::Document& doc, const std::string& path) {
    auto bytes = doc.save();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream is closed before it is checked, so an error raised while flushing the last bytes
    // also reports failure.
    out.close();
    if (!out) {
        fail("cannot write " + path);
        return false;
    }
    return true;
}

}  // namespace plenko::dev::crdt_tool
