#pragma once
// Places in a document, in order, each a path from the root: map keys, and for a list element
// its identity. An undo can write tens of thousands of places under one parent (a sheet's cells):
// the leading part they share is kept once, and the rest of each path in one flat array, so
// recording a place costs no allocation of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvu_ui {

class Places {
  public:
    // Adds a path. Its last two parts are its own; the parts before them are shared with the
    // path added before when they are the same.
    void add(const std::vector<std::string> &path) {
        const std::size_t lead = path.size() > 2 ? path.size() - 2 : 0;
        if (leads_.empty() || !same_lead(leads_.back(), path, lead))
            leads_.emplace_back(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(lead));
        entries_.push_back({static_cast<std::uint32_t>(leads_.size() - 1), static_cast<std::uint32_t>(tails_.size()),
                            static_cast<std::uint32_t>(path.size() - lead)});
        tails_.insert(tails_.end(), path.begin() + static_cast<std::ptrdiff_t>(lead), path.end());
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The number of parts of the i-th path, and its j-th part.
    std::size_t length(std::size_t i) const { return leads_[entries_[i].lead].size() + entries_[i].count; }
    const std::string &part(std::size_t i, std::size_t j) const {
        const Entry &e = entries_[i];
        const auto &lead = leads_[e.lead];
        return j < lead.size() ? lead[j] : tails_[e.first + (j - lead.size())];
    }
    // The i-th path whole.
    std::vector<std::string> path(std::size_t i) const {
        std::vector<std::string> out;
        for (std::size_t j = 0; j < length(i); ++j)
            out.push_back(part(i, j));
        return out;
    }

  private:
    static bool same_lead(const std::vector<std::string> &lead, const std::vector<std::string> &path,
                          std::size_t n) {
        if (lead.size() != n) return false;
        for (std::size_t j = n; j-- > 0;)
            if (lead[j] != path[j]) return false;
        return true;
    }

    struct Entry {
        std::uint32_t lead;
        std::uint32_t first;
        std::uint32_t count;
    };
    std::vector<std::vector<std::string>> leads_;
    std::vector<std::string> tails_;
    std::vector<Entry> entries_;
};

} // namespace orvu_ui
