/*
 * Reads a saved document file's bytes through read_file and loads them as a crdt::Document; on
 * either failure it writes "cannot read" or "cannot load" with the library's message to stderr and
 * returns none.
 */
#include "tools/plenko-dev/document_file.hpp"

#include <cstdint>
#include <iostream>
#include <span>

#include "tools/plenko-dev/command.hpp"

namespace plenko::dev {

std::optional<crdt::Document> load_document_file(const std::string &path) {
    std::string bytes;
    if (!read_file(path, bytes)) {
        std::cerr << "cannot read " << path << "\n";
        return std::nullopt;
    }
    auto loaded =
        crdt::Document::load(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    if (!loaded) {
        std::cerr << "cannot load " << path << ": " << loaded.error().message() << "\n";
        return std::nullopt;
    }
    return std::move(*loaded);
}

} // namespace plenko::dev
