#pragma once
// A catalog entry packed into one allocation: its key, its normalised search text and its result.
//
// A large sheet has an entry per cell, and a SearchResult spread over its own strings cost several
// times the text it holds; packed, an entry is its bytes plus a small header. The id of an entry
// that opens an action is usually the canonical id of its key and action, and then only the
// action is stored.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/orvu_actions/door.hpp"
#include "platform/orvu_ui/search_provider.hpp"

namespace orvu_ui::search::provider {

// A result's bytes in a form that compares equal exactly when the results do (for one key).
std::string pack_result(const SearchResult &result, const orvu_actions::door::ActionAddress &address);
SearchResult unpack_result(std::string_view packed, std::string_view key);

class PackedEntry {
  public:
    PackedEntry() = default;
    PackedEntry(std::string_view key, std::string_view normalized, std::string_view packed_result);

    bool empty() const { return !data_; }
    std::string_view key() const { return {data_.get(), key_size_}; }
    std::string_view normalized() const { return {data_.get() + key_size_, text_size_}; }
    std::string_view packed_result() const { return {data_.get() + key_size_ + text_size_, result_size_}; }
    SearchResult result() const { return unpack_result(packed_result(), key()); }

  private:
    std::unique_ptr<char[]> data_;
    std::uint32_t key_size_ = 0;
    std::uint32_t text_size_ = 0;
    std::uint32_t result_size_ = 0;
};

} // namespace orvu_ui::search::provider
