/*
 * Turns spaced or multi-line hex text into bytes and reads fixture files whole, for the crdt
 * tests.
 */
#pragma once
// Helpers shared by the crdt tests.

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/crdt/ids.hpp"

namespace crdt::test {

// Spaces and newlines are dropped first; the result of from_hex is dereferenced, so the text must
// be valid hex.
inline Bytes hex(std::string_view h) {
    std::string s;
    for (char c : h)
        if (c != ' ' && c != '\n') s += c;
    return *from_hex(s);
}

inline Bytes actor(std::string_view h) { return hex(h); }

// A file that cannot be opened reads as zero bytes.
inline Bytes read_fixture(const std::string& name) {
    std::ifstream in(std::string(PLENKO_FIXTURES_DIR) + "/automerge/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace crdt::test
