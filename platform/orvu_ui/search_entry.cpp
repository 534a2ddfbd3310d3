/*
 * Serializes a search result into a compact byte string and reads it back, and stores a catalog
 * entry's three strings in one allocation. A flag byte comes first, then length-prefixed texts and
 * sizes in a fixed order that pack_result and unpack_result must share. When the id equals the
 * canonical id of the address, only the action part is written, and unpacking rebuilds the id from
 * the given key. PackedEntry lays out the key, the normalised text and the packed result back to
 * back, and slices them using its stored sizes.
 */
#include "platform/orvu_ui/search_entry.hpp"

#include <cstring>

namespace orvu_ui::search::provider {
namespace {

// Bit values OR-ed into the first byte; each one says an optional field follows or the id is
// canonical.
enum Flag : unsigned char { kDetail = 1, kIcon = 2, kCanonicalId = 4 };

void put_size(std::string &out, std::size_t n) {
    // Each byte carries seven bits, lowest first, and its high bit means more bytes follow. For
    // example, 300 is written as 0xAC then 0x02.
    while (n >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

void put_text(std::string &out, std::string_view text) {
    put_size(out, text.size());
    out.append(text);
}

// Reads back what put_size and put_text wrote; the bytes are always this file's own.
struct Reader {
    std::string_view in;
    std::size_t pos = 0;
    std::size_t size() {
        std::size_t n = 0;
        for (int shift = 0;; shift += 7) {
            // Reverses put_size. For example, 0xAC gives 0x2C, then 0x02 adds 2 shifted left by 7,
            // which is 256, for a total of 300.
            const auto byte = static_cast<unsigned char>(in[pos++]);
            n |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (byte < 0x80) return n;
        }
    }
    std::string text() {
        const std::size_t n = size();
        std::string out(in.substr(pos, n));
        pos += n;
        return out;
    }
};

} // namespace

std::string pack_result(const SearchResult &result, const orvu_actions::door::ActionAddress &address) {
    const bool canonical = result.id == SearchResult::action_id(address);
    std::string out;
    out.push_back(static_cast<char>((result.detail ? kDetail : 0) | (result.icon ? kIcon : 0) |
                                    (canonical ? kCanonicalId : 0)));
    put_text(out, result.title);
    put_text(out, result.category);
    // The canonical id is rebuilt at unpack time from the key and this action, so the key given to
    // unpack_result must be the address's resource.
    put_text(out, canonical ? std::string_view(address.action) : std::string_view(result.id));
    if (result.detail) put_text(out, *result.detail);
    if (result.icon) put_text(out, *result.icon);
    put_size(out, result.keywords.size());
    for (const auto &k : result.keywords)
        put_text(out, k);
    // The score uses the same variable-length encoding as sizes; unpacking narrows it back to 32
    // bits.
    put_size(out, result.score);
    return out;
}

SearchResult unpack_result(std::string_view packed, std::string_view key) {
    Reader r{packed};
    const auto flags = static_cast<unsigned char>(packed[r.pos++]);
    SearchResult out;
    out.title = r.text();
    out.category = r.text();
    out.id = r.text();
    if (flags & kCanonicalId)
        out.id =
            SearchResult::action_id(orvu_actions::door::ActionAddress{std::string(key), std::move(out.id)});
    if (flags & kDetail) out.detail = r.text();
    if (flags & kIcon) out.icon = r.text();
    out.keywords.resize(r.size());
    for (auto &k : out.keywords)
        k = r.text();
    out.score = static_cast<std::uint32_t>(r.size());
    return out;
}

PackedEntry::PackedEntry(std::string_view key, std::string_view normalized, std::string_view packed_result)
    : data_(new char[key.size() + normalized.size() + packed_result.size()]),
      key_size_(static_cast<std::uint32_t>(key.size())),
      text_size_(static_cast<std::uint32_t>(normalized.size())),
      result_size_(static_cast<std::uint32_t>(packed_result.size())) {
    // Layout is key, normalised text, then packed result, so each accessor's offset is the sum of
    // the sizes before it.
    char *p = data_.get();
    std::memcpy(p, key.data(), key.size());
    std::memcpy(p + key.size(), normalized.data(), normalized.size());
    std::memcpy(p + key.size() + normalized.size(), packed_result.data(), packed_result.size());
}

} // namespace orvu_ui::search::provider
