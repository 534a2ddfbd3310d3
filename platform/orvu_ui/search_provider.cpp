#include "platform/orvu_ui/search_provider.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/orvu_ui/rw_lock.hpp"
#include "platform/orvu_ui/search_entry.hpp"
#include "platform/orvu_ui/slot_index.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::search::provider {

std::optional<orvu_actions::door::ActionAddress> SearchResult::action_address() const {
    if (!std::string_view(id).starts_with(kActionIdPrefix)) return std::nullopt;
    return orvu_actions::door::ActionAddress::decode(std::string_view(id).substr(kActionIdPrefix.size()));
}

std::string SearchResult::action_id(const orvu_actions::door::ActionAddress &address) {
    return std::string(kActionIdPrefix) + address.encode();
}

std::string normalize_search_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            // ASCII, most of what a sheet holds, without asking ICU: the controls (C0 and DEL) and
            // the space are the only white space or control characters, and A-Z the only letters
            // that fold.
            ++pos;
            if (byte <= 0x20 || byte == 0x7F) {
                pending_space = !out.empty();
                continue;
            }
            if (pending_space) {
                out.push_back(' ');
                pending_space = false;
            }
            out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
            continue;
        }
        const char32_t c = utf8::decode(text, pos);
        if (u_isUWhiteSpace(static_cast<UChar32>(c)) || u_iscntrl(static_cast<UChar32>(c))) {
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

// Calls `f` with every word (space-separated, non-empty) of a normalised text.
template <typename F> void for_each_word(std::string_view normalized, F &&f) {
    std::size_t start = 0;
    while (start <= normalized.size()) {
        const std::size_t sp = normalized.find(' ', start);
        const std::size_t end = sp == std::string_view::npos ? normalized.size() : sp;
        if (end > start) f(normalized.substr(start, end - start));
        if (sp == std::string_view::npos) break;
        start = sp + 1;
    }
}

std::vector<std::string_view> words(std::string_view normalized) {
    std::vector<std::string_view> out;
    for_each_word(normalized, [&](std::string_view w) { out.push_back(w); });
    return out;
}

// Calls `f` with every trigram (three consecutive scalars) of one word.
template <typename F> void for_each_gram(std::string_view word, F &&f) {
    std::size_t bounds[4] = {0, 0, 0, 0}; // the last four scalar boundaries, by count modulo 4
    std::size_t seen = 1;
    for (std::size_t pos = 0; pos < word.size();) {
        utf8::decode(word, pos);
        bounds[seen % 4] = pos;
        if (++seen >= 4) {
            const std::size_t from = bounds[(seen - 4) % 4];
            f(word.substr(from, pos - from));
        }
    }
}

template <typename T> void sort_distinct(std::vector<T> &v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// A trigram as a small value instead of a string: its bytes, zero-padded. A trigram of normalised
// text is at most twelve bytes (three scalars of at most four) and never holds NUL, so the
// padding cannot make two trigrams equal.
struct Gram {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    Gram() = default;
    explicit Gram(std::string_view bytes) {
        char buf[16] = {};
        std::memcpy(buf, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof buf));
        std::memcpy(&lo, buf, 8);
        std::memcpy(&hi, buf + 8, 8);
    }
    friend auto operator<=>(const Gram &, const Gram &) = default;
};

struct GramHash {
    std::size_t operator()(const Gram &g) const noexcept {
        std::uint64_t h = g.lo ^ (g.hi * 0x9E3779B97F4A7C15ull);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

// Deliberately not noexcept: libstdc++ then keeps each node's hash, so walking a bucket compares
// stored hashes instead of hashing every key it passes (the lookups of a fill are most of its time).
// The distinct trigrams of a normalised text, in Gram order.
std::vector<Gram> gram_values(std::string_view normalized) {
    // Gathered in a fixed buffer first: an entry keeps its trigrams, so their vector is allocated
    // once and at its final size.
    Gram buf[64];
    std::vector<Gram> more;
    std::size_t n = 0;
    for_each_word(normalized, [&](std::string_view w) {
        for_each_gram(w, [&](std::string_view g) {
            if (n < std::size(buf))
                buf[n++] = Gram(g);
            else
                more.emplace_back(g);
        });
    });
    if (!more.empty()) {
        more.insert(more.end(), buf, buf + n);
        sort_distinct(more);
        return std::vector<Gram>(more.begin(), more.end());
    }
    std::sort(buf, buf + n);
    return std::vector<Gram>(buf, std::unique(buf, buf + n));
}

// Postings are ascending slot numbers. Filling the catalog appends; only a reused slot inserts.
// A posting list grows by a quarter rather than doubling: the lists of common trigrams hold an
// entry for most cells, and doubling left as much unused as used.
void insert_sorted(std::vector<std::uint32_t> &v, std::uint32_t x) {
    if (v.size() == v.capacity()) v.reserve(v.size() + v.size() / 4 + 4);
    if (v.empty() || v.back() < x)
        v.push_back(x);
    else if (auto it = std::lower_bound(v.begin(), v.end(), x); it == v.end() || *it != x)
        v.insert(it, x);
}

void erase_sorted(std::vector<std::uint32_t> &v, std::uint32_t x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it != v.end() && *it == x) v.erase(it);
}

// Walks two sorted, distinct sequences: `gone` for what only `before` holds, `added` for what only
// `after` holds.
template <typename T, typename Gone, typename Added>
void differences(const std::vector<T> &before, const std::vector<T> &after, Gone gone, Added added) {
    auto b = before.begin();
    auto a = after.begin();
    while (b != before.end() || a != after.end()) {
        if (a == after.end() || (b != before.end() && *b < *a))
            gone(*b++);
        else if (b == before.end() || *a < *b)
            added(*a++);
        else
            ++a, ++b;
    }
}

// A vector that grows in blocks, so growing never moves what it holds: catalog entries are large
// and there are as many as a sheet has cells.
template <typename T> class BlockVector {
  public:
    std::uint32_t size() const { return size_; }
    T &operator[](std::uint32_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const T &operator[](std::uint32_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    void grow() {
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
        ++size_;
    }

  private:
    static constexpr std::uint32_t kBlock = 1024;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::uint32_t size_ = 0;
};

} // namespace

std::vector<std::string> index_tokens(std::string_view normalized) {
    auto ws = words(normalized);
    sort_distinct(ws);
    return {ws.begin(), ws.end()};
}

std::vector<std::string> index_grams(std::string_view normalized) {
    std::vector<std::string_view> grams;
    for_each_word(normalized, [&](std::string_view w) {
        for_each_gram(w, [&](std::string_view g) { grams.push_back(g); });
    });
    sort_distinct(grams);
    return {grams.begin(), grams.end()};
}

struct SearchCatalog::State {
    // An entry keeps only its packed bytes: its trigrams and words are read again from its
    // normalised text when they are needed (to change or remove it, or to rank a candidate),
    // which costs far less than holding them for every cell of a sheet.
    struct Entry {
        std::uint64_t number = 0; // order of first storage
        PackedEntry packed;       // empty in a removed entry's slot, which waits for reuse
        bool live() const { return !packed.empty(); }
    };
    // A match: its rank is (order, number), lowest first.
    struct Match {
        int order = 0; // minus the score
        std::uint64_t number = 0;
        std::uint32_t slot = 0;
    };
    static bool before(const Match &a, const Match &b) {
        return a.order != b.order ? a.order < b.order : a.number < b.number;
    }

    mutable RwLock lock;
    std::uint64_t generation = 0;
    std::uint64_t next_number = 0;
    // Entries sit in slots and postings hold slot numbers, not keys: a cell's key is long and
    // shares its prefix with every other cell's, so key postings made filling a sheet's catalog
    // mostly string comparison and allocation.
    BlockVector<Entry> slots;
    std::vector<std::uint32_t> free_slots;
    SlotIndex slot_of;                                                            // key -> slot
    std::unordered_map<Gram, std::vector<std::uint32_t>, GramHash> gram_postings; // gram -> slots

    auto key_of() const {
        return [this](std::uint32_t slot) { return slots[slot].packed.key(); };
    }
    std::optional<std::uint32_t> find(std::string_view key) const { return slot_of.find(key, key_of()); }

    void add_gram(const Gram &g, std::uint32_t slot) { insert_sorted(gram_postings[g], slot); }
    void drop_gram(const Gram &g, std::uint32_t slot) {
        auto it = gram_postings.find(g);
        if (it == gram_postings.end()) return;
        erase_sorted(it->second, slot);
        if (it->second.empty()) gram_postings.erase(it);
    }

    // The distinct words of every entry: counted when asked, since keeping a count per distinct
    // word (most cells have words of their own) cost as much memory as the entries.
    std::size_t distinct_tokens() const {
        std::vector<std::string_view> all;
        for (std::uint32_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot].live())
                for_each_word(slots[slot].packed.normalized(), [&](std::string_view w) { all.push_back(w); });
        sort_distinct(all);
        return all.size();
    }

    // Match quality of one query word against an entry: 0 none, 1 substring, 2 word start, 3 word.
    static int quality(const Entry &e, std::string_view word) {
        const std::string_view text = e.packed.normalized();
        int best = 0;
        for_each_word(text, [&](std::string_view w) {
            if (w == word)
                best = 3;
            else if (best < 2 && w.starts_with(word))
                best = 2;
        });
        if (best > 0) return best;
        return text.find(word) != std::string_view::npos ? 1 : 0;
    }

    // Slots that may contain `word`, ascending (a superset; quality() decides).
    std::vector<std::uint32_t> candidates(std::string_view word) const {
        std::vector<std::uint32_t> out;
        std::vector<Gram> grams;
        for_each_gram(word, [&](std::string_view g) { grams.emplace_back(g); });
        if (grams.empty()) {
            // Too short for trigrams: a scan for substrings.
            for (std::uint32_t slot = 0; slot < slots.size(); ++slot)
                if (slots[slot].live() &&
                    slots[slot].packed.normalized().find(word) != std::string_view::npos)
                    out.push_back(slot);
            return out;
        }
        std::vector<const std::vector<std::uint32_t> *> lists;
        for (const auto &g : grams) {
            auto it = gram_postings.find(g);
            if (it == gram_postings.end()) return {};
            lists.push_back(&it->second);
        }
        // The shortest list first keeps every intersection small.
        std::sort(lists.begin(), lists.end(), [](auto a, auto b) { return a->size() < b->size(); });
        out = *lists.front();
        std::vector<std::uint32_t> both;
        for (std::size_t i = 1; i < lists.size() && !out.empty(); ++i) {
            both.clear();
            std::set_intersection(out.begin(), out.end(), lists[i]->begin(), lists[i]->end(),
                                  std::back_inserter(both));
            out.swap(both);
        }
        return out;
    }

    // All matches of a query, unordered; the caller holds a read lock.
    std::vector<Match> matches(std::string_view query) const {
        const std::string nq = normalize_search_text(query);
        const auto qwords = words(nq);
        std::vector<Match> out;
        if (qwords.empty()) {
            out.reserve(slot_of.size());
            for (std::uint32_t slot = 0; slot < slots.size(); ++slot)
                if (slots[slot].live()) out.push_back({0, slots[slot].number, slot});
            return out;
        }
        // Candidates from the rarest-looking (longest) word, then every word must match.
        std::string_view lead = qwords.front();
        for (auto w : qwords)
            if (w.size() > lead.size()) lead = w;
        for (const std::uint32_t slot : candidates(lead)) {
            const Entry &e = slots[slot];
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
            if (all) out.push_back({-total, e.number, slot});
        }
        return out;
    }

    // Puts the best `count` matches first, in rank order. Ranks are distinct (numbers are), so
    // the order is the same however much is sorted.
    static void rank_first(std::vector<Match> &m, std::size_t count) {
        count = std::min(count, m.size());
        std::partial_sort(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(count), m.end(), before);
    }
};

SearchCatalog::SearchCatalog(std::string name)
    : name_(std::make_shared<const std::string>(std::move(name))), state_(std::make_shared<State>()) {}

Upsert SearchCatalog::upsert(std::string_view key, std::string_view search_text, SearchResult entry) {
    if (key.empty()) return Upsert::Refused;
    const auto address = entry.action_address();
    if (!address || address->resource != key) return Upsert::Refused;
    // The costly part happens before the lock is taken.
    const std::string normalized = normalize_search_text(search_text);
    const std::string packed = pack_result(entry, *address);
    std::vector<Gram> grams = gram_values(normalized);

    std::unique_lock lock(state_->lock);
    State &s = *state_;
    if (auto found = s.find(key)) {
        const std::uint32_t slot = *found;
        State::Entry &e = s.slots[slot];
        if (e.packed.normalized() == normalized && e.packed.packed_result() == packed)
            return Upsert::Unchanged;
        ++s.generation;
        // Only what differs moves: a changed cell usually keeps its title's trigrams, which are
        // the ones every other cell shares too.
        differences(
            gram_values(e.packed.normalized()), grams, [&](const Gram &g) { s.drop_gram(g, slot); },
            [&](const Gram &g) { s.add_gram(g, slot); });
        e.packed = PackedEntry(key, normalized, packed);
        return Upsert::Stored;
    }
    ++s.generation;
    std::uint32_t slot;
    if (!s.free_slots.empty()) {
        slot = s.free_slots.back();
        s.free_slots.pop_back();
    } else {
        slot = s.slots.size();
        s.slots.grow();
    }
    s.slots[slot] = State::Entry{s.next_number++, PackedEntry(key, normalized, packed)};
    s.slot_of.insert(key, slot);
    for (const auto &g : grams)
        s.add_gram(g, slot);
    return Upsert::Stored;
}

bool SearchCatalog::remove(std::string_view key) {
    std::unique_lock lock(state_->lock);
    State &s = *state_;
    const auto found = s.find(key);
    if (!found) return false;
    const std::uint32_t slot = *found;
    State::Entry &e = s.slots[slot];
    for (const auto &g : gram_values(e.packed.normalized()))
        s.drop_gram(g, slot);
    s.slot_of.erase(key, s.key_of());
    e = State::Entry{};
    s.free_slots.push_back(slot);
    ++s.generation;
    return true;
}

bool SearchCatalog::contains(std::string_view key) const {
    std::shared_lock lock(state_->lock);
    return state_->find(key).has_value();
}

std::size_t SearchCatalog::size() const {
    std::shared_lock lock(state_->lock);
    return state_->slot_of.size();
}

CatalogStats SearchCatalog::stats() const {
    std::shared_lock lock(state_->lock);
    return {state_->generation, state_->gram_postings.size(), state_->distinct_tokens(),
            state_->slot_of.size()};
}

bool SearchCatalog::cursor_is_current(const SearchCursor &cursor) const {
    std::shared_lock lock(state_->lock);
    return cursor.generation == state_->generation;
}

std::vector<SearchResult> SearchCatalog::search_limited(std::string_view query, std::size_t limit) const {
    std::shared_lock lock(state_->lock);
    auto ranked = state_->matches(query);
    State::rank_first(ranked, limit);
    std::vector<SearchResult> out;
    out.reserve(std::min(limit, ranked.size()));
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i)
        out.push_back(state_->slots[ranked[i].slot].packed.result());
    return out;
}

SearchPage SearchCatalog::query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                     std::size_t page_size) const {
    std::shared_lock lock(state_->lock);
    // A cursor from an older catalog starts over: its offsets no longer mean the same entries.
    const std::size_t start = cursor && cursor->generation == state_->generation ? cursor->offset : 0;
    auto ranked = state_->matches(query);
    SearchPage page;
    const std::size_t size = std::max<std::size_t>(page_size, 1);
    // Only the page and what ranks above it need sorting (an offset so large that the end wraps
    // shows nothing).
    const std::size_t end = start + size;
    if (start < ranked.size() && end > start) {
        State::rank_first(ranked, end);
        for (std::size_t i = start; i < ranked.size() && i < end; ++i)
            page.results.push_back(state_->slots[ranked[i].slot].packed.result());
    }
    if (end < ranked.size()) page.next = SearchCursor{state_->generation, end};
    return page;
}

} // namespace orvu_ui::search::provider
