#include "platform/orvu_ui/search_provider.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <tuple>

#include "platform/orvu_ui/rw_lock.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::search::provider {

std::optional<orvu_actions::door::ActionAddress> SearchResult::action_address() const {
    if (!std::string_view(id).starts_with(kActionIdPrefix))
        return std::nullopt;
    return orvu_actions::door::ActionAddress::decode(std::string_view(id).substr(kActionIdPrefix.size()));
}

std::string SearchResult::action_id(const orvu_actions::door::ActionAddress& address) {
    return std::string(kActionIdPrefix) + address.encode();
}

std::string normalize_search_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8::decode(text, pos);
        if (c == 0 || u_isUWhiteSpace(static_cast<UChar32>(c)) || u_iscntrl(static_cast<UChar32>(c))) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        utf8::append(out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
    }
    return out;
}

namespace {

std::vector<std::string_view> words(std::string_view normalized) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= normalized.size()) {
        const std::size_t sp = normalized.find(' ', start);
        const std::size_t end = sp == std::string_view::npos ? normalized.size() : sp;
        if (end > start)
            out.push_back(normalized.substr(start, end - start));
        if (sp == std::string_view::npos)
            break;
        start = sp + 1;
    }
    return out;
}

void grams_of(std::string_view word, std::set<std::string>& out) {
    std::vector<std::size_t> bounds{0};
    for (std::size_t pos = 0; pos < word.size();) {
        utf8::decode(word, pos);
        bounds.push_back(pos);
    }
    for (std::size_t i = 0; i + 3 < bounds.size(); ++i)
        out.emplace(word.substr(bounds[i], bounds[i + 3] - bounds[i]));
}

} // namespace

std::vector<std::string> index_tokens(std::string_view normalized) {
    std::set<std::string> set;
    for (auto w : words(normalized))
        set.emplace(w);
    return {set.begin(), set.end()};
}

std::vector<std::string> index_grams(std::string_view normalized) {
    std::set<std::string> set;
    for (auto w : words(normalized))
        grams_of(w, set);
    return {set.begin(), set.end()};
}

struct SearchCatalog::State {
    struct Entry {
        std::uint64_t number = 0; // order of first storage
        std::string normalized;
        std::vector<std::string> grams;
        std::vector<std::string> tokens;
        SearchResult result;
    };
    mutable RwLock lock;
    std::uint64_t generation = 0;
    std::uint64_t next_number = 0;
    std::map<std::string, Entry, std::less<>> entries;
    std::map<std::string, std::set<std::string>, std::less<>> gram_postings;  // gram -> keys
    std::map<std::string, std::set<std::string>, std::less<>> token_postings; // token -> keys

    void remove_postings(const std::string& key, const Entry& e) {
        for (const auto& g : e.grams) {
            auto it = gram_postings.find(g);
            if (it != gram_postings.end() && (it->second.erase(key), it->second.empty()))
                gram_postings.erase(it);
        }
        for (const auto& t : e.tokens) {
            auto it = token_postings.find(t);
            if (it != token_postings.end() && (it->second.erase(key), it->second.empty()))
                token_postings.erase(it);
        }
    }

    // Match quality of one query word against an entry: 0 none, 1 substring, 2 word start, 3 word.
    static int quality(const Entry& e, std::string_view word) {
        if (std::binary_search(e.tokens.begin(), e.tokens.end(), word))
            return 3;
        for (const auto& t : e.tokens)
            if (std::string_view(t).starts_with(word))
                return 2;
        return e.normalized.find(word) != std::string::npos ? 1 : 0;
    }

    // Keys that may contain `word` (a superset; quality() decides).
    std::set<std::string> candidates(std::string_view word) const {
        std::set<std::string> out;
        std::set<std::string> grams;
        grams_of(word, grams);
        if (grams.empty()) {
            // Too short for trigrams: words that begin with it, plus a scan for substrings.
            for (const auto& [key, e] : entries)
                if (e.normalized.find(word) != std::string::npos)
                    out.insert(key);
            return out;
        }
        bool first = true;
        for (const auto& g : grams) {
            auto it = gram_postings.find(g);
            if (it == gram_postings.end())
                return {};
            if (first) {
                out = it->second;
                first = false;
            } else {
                std::set<std::string> both;
                std::set_intersection(out.begin(), out.end(), it->second.begin(), it->second.end(),
                                      std::inserter(both, both.end()));
                out = std::move(both);
            }
            if (out.empty())
                break;
        }
        return out;
    }

    // All matches ranked, under a read lock held by the caller.
    std::vector<const Entry*> ranked(std::string_view query) const {
        const std::string nq = normalize_search_text(query);
        const auto qwords = words(nq);
        std::vector<std::tuple<int, std::uint64_t, const Entry*>> scored;
        if (qwords.empty()) {
            for (const auto& [key, e] : entries)
                scored.emplace_back(0, e.number, &e);
        } else {
            // Candidates from the rarest-looking (longest) word, then every word must match.
            std::string_view lead = qwords.front();
            for (auto w : qwords)
                if (w.size() > lead.size())
                    lead = w;
            for (const auto& key : candidates(lead)) {
                const Entry& e = entries.find(key)->second;
                int total = 0;
                bool all = true;
                for (auto w : qwords) {
                    const int q = quality(e, w);
                    if (q == 0) {
                        all = false;
                        break;
                    }
                    total += q;
                }
                if (all)
                    scored.emplace_back(-total, e.number, &e);
            }
        }
        std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
        });
        std::vector<const Entry*> out;
        out.reserve(scored.size());
        for (const auto& s : scored)
            out.push_back(std::get<2>(s));
        return out;
    }
};

SearchCatalog::SearchCatalog(std::string name)
    : name_(std::make_shared<const std::string>(std::move(name))), state_(std::make_shared<State>()) {}

Upsert SearchCatalog::upsert(std::string_view key, std::string_view search_text, SearchResult entry) {
    if (key.empty())
        return Upsert::Refused;
    const auto address = entry.action_address();
    if (!address || address->resource != key)
        return Upsert::Refused;
    // The costly part happens before the lock is taken.
    std::string normalized = normalize_search_text(search_text);
    std::vector<std::string> grams = index_grams(normalized);
    std::vector<std::string> tokens = index_tokens(normalized);

    std::unique_lock lock(state_->lock);
    auto it = state_->entries.find(key);
    if (it != state_->entries.end() && it->second.normalized == normalized && it->second.result == entry)
        return Upsert::Unchanged;
    ++state_->generation;
    std::uint64_t number;
    if (it != state_->entries.end()) {
        state_->remove_postings(it->first, it->second);
        number = it->second.number;
    } else {
        number = state_->next_number++;
        it = state_->entries.emplace(std::string(key), State::Entry{}).first;
    }
    for (const auto& g : grams)
        state_->gram_postings[g].insert(it->first);
    for (const auto& t : tokens)
        state_->token_postings[t].insert(it->first);
    it->second = State::Entry{number, std::move(normalized), std::move(grams), std::move(tokens), std::move(entry)};
    return Upsert::Stored;
}

bool SearchCatalog::remove(std::string_view key) {
    std::unique_lock lock(state_->lock);
    auto it = state_->entries.find(key);
    if (it == state_->entries.end())
        return false;
    state_->remove_postings(it->first, it->second);
    state_->entries.erase(it);
    ++state_->generation;
    return true;
}

bool SearchCatalog::contains(std::string_view key) const {
    std::shared_lock lock(state_->lock);
    return state_->entries.find(key) != state_->entries.end();
}

CatalogStats SearchCatalog::stats() const {
    std::shared_lock lock(state_->lock);
    return {state_->generation, state_->gram_postings.size(), state_->token_postings.size(), state_->entries.size()};
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const {
    std::shared_lock lock(state_->lock);
    return cursor.generation == state_->generation;
}

std::vector<SearchResult> SearchCatalog::search_limited(std::string_view query, std::size_t limit) const {
    std::shared_lock lock(state_->lock);
    const auto ranked = state_->ranked(query);
    std::vector<SearchResult> out;
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i)
        out.push_back(ranked[i]->result);
    return out;
}

SearchPage SearchCatalog::query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                     std::size_t page_size) const {
    std::shared_lock lock(state_->lock);
    // A cursor from an older catalog starts over: its offsets no longer mean the same entries.
    const std::size_t start = cursor && cursor->generation == state_->generation ? cursor->offset : 0;
    const auto ranked = state_->ranked(query);
    SearchPage page;
    const std::size_t size = std::max<std::size_t>(page_size, 1);
    for (std::size_t i = start; i < ranked.size() && i < start + size; ++i)
        page.results.push_back(ranked[i]->result);
    if (start + size < ranked.size())
        page.next = SearchCursor{state_->generation, start + size};
    return page;
}

} // namespace orvu_ui::search::provider
