#pragma once
// Global search: catalogs of entries that applications fill, and the provider interface through
// which search surfaces query them (possibly from other threads).
//
// A SearchCatalog is a shared handle: copies share one state guarded by the catalog's own
// read-write lock. Entries are indexed by their normalised search text: case-folded tokens (for
// whole-word and prefix matches) and trigrams (to find substrings quickly).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvu_actions/door.hpp"
#include "platform/orvu_actions/resource.hpp"

namespace orvu_ui::search::provider {

// The id prefix of an entry that opens an action: U+0001 "action" U+001F, then the address.
inline constexpr std::string_view kActionIdPrefix = "\x01" "action" "\x1f";

struct SearchResult {
    std::string title;
    std::string category;
    std::string id;
    std::optional<std::string> detail;
    std::optional<std::string> icon;
    std::vector<std::string> keywords;
    std::uint32_t score = 0;

    // The action address carried in the id, when the id is an action id.
    std::optional<orvu_actions::door::ActionAddress> action_address() const;
    static std::string action_id(const orvu_actions::door::ActionAddress& address);

    friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

struct CatalogStats {
    std::uint64_t generation = 0; // advances with every change
    std::size_t grams = 0;        // distinct trigrams indexed
    std::size_t tokens = 0;       // distinct tokens indexed (counted when asked)
    std::size_t entries = 0;      // entries held
};

// Where a paged query left off; valid while the catalog has not changed since.
struct SearchCursor {
    std::uint64_t generation = 0;
    std::size_t offset = 0;
    friend bool operator==(const SearchCursor&, const SearchCursor&) = default;
};

struct SearchPage {
    std::vector<SearchResult> results;
    std::optional<SearchCursor> next; // none on the last page
};

enum class Upsert { Refused, Unchanged, Stored };

// Case-folded text with every run of white space, control characters and NUL made one space,
// trimmed at both ends.
std::string normalize_search_text(std::string_view text);
// The distinct tokens (space-separated words) of a normalised text.
std::vector<std::string> index_tokens(std::string_view normalized);
// The distinct trigrams (three consecutive scalars within a token) of a normalised text.
std::vector<std::string> index_grams(std::string_view normalized);

class SearchCatalog {
  public:
    explicit SearchCatalog(std::string name);
    const std::string& name() const { return *name_; }

    // Stores `entry` under `key`, indexed by `search_text`. Refused (nothing changes) when the key
    // is empty, the entry has no action address, or the address's resource is not the key; an
    // entry equal to the stored one under the same normalised text changes nothing.
    Upsert upsert(std::string_view key, std::string_view search_text, SearchResult entry);
    bool remove(std::string_view key);
    bool contains(std::string_view key) const;
    // The number of entries held (the last figure of stats(), without counting the tokens).
    std::size_t size() const;

    CatalogStats stats() const;
    bool cursor_is_current(const SearchCursor& cursor) const;
    // Entries matching every word of the query (as a word, a word's beginning, or inside the
    // text), best first: whole words, then beginnings, then substrings, then entry order. An
    // empty query lists entries in the order they were first stored.
    std::vector<SearchResult> search_limited(std::string_view query, std::size_t limit) const;
    SearchPage query_page(std::string_view query, std::optional<SearchCursor> cursor, std::size_t page_size) const;

  private:
    struct State;
    std::shared_ptr<const std::string> name_;
    std::shared_ptr<State> state_;
};

// What a search surface asks of an application's search.
class SearchProvider {
  public:
    virtual ~SearchProvider() = default;
    // An icon name for the provider's results; none by default.
    virtual std::optional<std::string> provider_icon() const { return std::nullopt; }
    virtual std::string provider_name() const = 0;
    virtual std::optional<std::size_t> provider_stats() const = 0;
    virtual bool provider_cursor_is_current(const SearchCursor& cursor) const = 0;
    virtual std::vector<SearchResult> provider_search(std::string_view query) const = 0;
    virtual std::vector<SearchResult> provider_search_limited(std::string_view query, std::size_t limit) const = 0;
    virtual SearchPage provider_query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                           std::size_t page_size) const = 0;
    virtual std::optional<orvu_actions::resource::Resource>
    resolve_search_result(const orvu_actions::door::ActionAddress& address) const = 0;
};

} // namespace orvu_ui::search::provider
