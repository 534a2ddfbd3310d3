#pragma once
// Shared parts of the plenko-dev crdt subcommands: reading and writing document files, typed
// values in the reference library's JSON shape, and the subcommands themselves.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "tools/plenko-dev/command.hpp"

namespace plenko::dev::crdt_tool {

// Loads FILE ("-" for an empty document); on failure prints the error and returns none.
std::optional<crdt::Document> load_document(const std::string& path);
bool save_document(crdt::Document& doc, const std::string& path);
int fail(const std::string& message);

// [type, value] as the reference's typed reads give it (bytes in hex, timestamps as ISO 8601 text).
nlohmann::ordered_json typed_scalar(const crdt::Scalar& s);
// The inverse for scripts, where a timestamp is given in milliseconds; none when malformed.
std::optional<crdt::Scalar> scalar_from_typed(const nlohmann::json& j);

int run_dump(const Args& args);
int run_apply(const Args& args);
int run_merge(const Args& args);
int run_diff(const Args& args);

// Hashes in hex joined by ",", sorted as heads are; none when one is malformed.
std::optional<std::vector<crdt::ChangeHash>> parse_heads(std::string_view text);

}  // namespace plenko::dev::crdt_tool
