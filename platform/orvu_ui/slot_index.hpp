#pragma once
// Text keys to slot numbers, where the keys themselves live in the slots: the table holds only the
// slot and a part of the key's hash, so a key is not stored twice (a sheet's cell keys are long,
// and a map of its own copies cost more than the catalog entries).
//
// Open addressing with linear probing; a removal shifts the following run back, so no tombstones
// accumulate however often keys come and go.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace orvu_ui::search {

class SlotIndex {
  public:
    std::size_t size() const { return count_; }

    // `key_of(slot)` gives the key stored in a slot.
    template <typename KeyOf> std::optional<std::uint32_t> find(std::string_view key, KeyOf &&key_of) const {
        if (table_.empty()) return std::nullopt;
        const std::uint32_t h = hash(key);
        for (std::size_t i = h & mask(); table_[i].slot != kEmpty; i = (i + 1) & mask())
            if (table_[i].hash == h && key_of(table_[i].slot) == key) return table_[i].slot;
        return std::nullopt;
    }

    // The key must not be present yet.
    void insert(std::string_view key, std::uint32_t slot) {
        if ((count_ + 1) * 4 > table_.size() * 3) grow();
        place({slot, hash(key)});
        ++count_;
    }

    template <typename KeyOf> bool erase(std::string_view key, KeyOf &&key_of) {
        if (table_.empty()) return false;
        const std::uint32_t h = hash(key);
        std::size_t i = h & mask();
        for (;; i = (i + 1) & mask()) {
            if (table_[i].slot == kEmpty) return false;
            if (table_[i].hash == h && key_of(table_[i].slot) == key) break;
        }
        // Backward shift: a later cell of the run moves into the hole unless its home lies
        // cyclically within (hole, cell].
        for (std::size_t j = (i + 1) & mask(); table_[j].slot != kEmpty; j = (j + 1) & mask()) {
            const std::size_t home = table_[j].hash & mask();
            const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (stays) continue;
            table_[i] = table_[j];
            i = j;
        }
        table_[i] = Cell{};
        --count_;
        return true;
    }

  private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    struct Cell {
        std::uint32_t slot = kEmpty;
        std::uint32_t hash = 0;
    };

    static std::uint32_t hash(std::string_view key) {
        const std::uint64_t h = std::hash<std::string_view>{}(key);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }
    std::size_t mask() const { return table_.size() - 1; }
    void place(Cell c) {
        std::size_t i = c.hash & mask();
        while (table_[i].slot != kEmpty)
            i = (i + 1) & mask();
        table_[i] = c;
    }
    void grow() {
        std::vector<Cell> old = std::move(table_);
        table_.assign(old.empty() ? 16 : old.size() * 2, Cell{});
        for (const Cell &c : old)
            if (c.slot != kEmpty) place(c);
    }

    std::vector<Cell> table_;
    std::size_t count_ = 0;
};

} // namespace orvu_ui::search
