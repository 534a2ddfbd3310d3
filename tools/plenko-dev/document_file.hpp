#pragma once
// Loading a saved workbook document for a subcommand: on failure the reason goes to stderr
// ("cannot read PATH" or "cannot load PATH: why") and the result is none.

#include <optional>
#include <string>

#include "platform/crdt/document.hpp"

namespace plenko::dev {

std::optional<crdt::Document> load_document_file(const std::string &path);

} // namespace plenko::dev
