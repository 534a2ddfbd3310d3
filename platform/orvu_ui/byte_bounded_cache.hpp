#pragma once
// A least-recently-used map whose size is counted in bytes, not entries: a few very long texts
// must not push out thousands of labels, and reaching the limit drops the oldest entries only,
// so what every frame asks for stays warm.

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orvu_ui {

template <class Value> class ByteBoundedCache {
  public:
    explicit ByteBoundedCache(std::size_t byte_limit) : limit_(byte_limit) {}

    // The value kept under `key`, now the most recently used; null when absent.
    const Value* find(std::string_view key) {
        const auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->value;
    }

    // Keeps `value` under `key`; `value_bytes` is what the value holds beyond the key. An entry
    // larger than the whole budget is not kept.
    void put(std::string key, Value value, std::size_t value_bytes) {
        if (const auto it = index_.find(key); it != index_.end())
            erase(it->second);
        const std::size_t bytes = key.size() + value_bytes + kEntryOverhead;
        if (bytes > limit_)
            return;
        while (used_ + bytes > limit_ && !order_.empty())
            erase(std::prev(order_.end()));
        order_.push_front(Entry{std::move(key), std::move(value), bytes});
        index_.emplace(std::string_view(order_.front().key), order_.begin());
        used_ += bytes;
    }

    std::size_t bytes_used() const { return used_; }
    std::size_t size() const { return order_.size(); }

  private:
    // The list node, the index slot and the key's own header, roughly.
    static constexpr std::size_t kEntryOverhead = 96;
    struct Entry {
        std::string key;
        Value value;
        std::size_t bytes;
    };
    using Iter = typename std::list<Entry>::iterator;

    void erase(Iter it) {
        used_ -= it->bytes;
        index_.erase(std::string_view(it->key));
        order_.erase(it);
    }

    std::size_t limit_;
    std::size_t used_ = 0;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<std::string_view, Iter> index_;
};

} // namespace orvu_ui
