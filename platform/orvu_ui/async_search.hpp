#pragma once
// Searching a provider away from the interface thread. A search surface asks on every change of
// its query and polls once a frame; one named worker answers the latest question only, so the
// surface never waits on a search and never shows an answer to a query it no longer has.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/orvu_ui/search_provider.hpp"

namespace orvu_ui::search {

class AsyncSearch {
  public:
    AsyncSearch() = default;
    AsyncSearch(AsyncSearch &&) noexcept = default;
    AsyncSearch &operator=(AsyncSearch &&other) noexcept;
    AsyncSearch(const AsyncSearch &) = delete;
    AsyncSearch &operator=(const AsyncSearch &) = delete;
    // Lets the worker end once it has finished what it is doing.
    ~AsyncSearch();

    // The provider later questions go to; none stops searching.
    void set_provider(std::shared_ptr<const provider::SearchProvider> provider);
    bool has_provider() const { return provider_ != nullptr; }

    // Asks for at most `limit` results for `query`; any earlier question is forgotten, answered or
    // not. Without a provider, or for an empty query, the answer is no results, at once.
    void ask(std::string query, std::size_t limit);
    // Forgets the question and the results.
    void clear();

    // Takes the answer to the latest question when it has arrived; true when it did.
    bool poll();
    // Whether the latest question is still unanswered.
    bool pending() const { return pending_; }
    // The query the results answer, and the results, best first.
    const std::string &answered_query() const { return answered_query_; }
    const std::vector<provider::SearchResult> &results() const { return results_; }

  private:
    struct Mailbox;
    static void serve(const std::shared_ptr<Mailbox> &box);
    void close();
    void settle(std::string query, std::vector<provider::SearchResult> results);

    std::shared_ptr<const provider::SearchProvider> provider_;
    std::shared_ptr<Mailbox> mailbox_; // shared with the worker, made with it
    std::uint64_t asked_ = 0;          // number of the latest question
    bool pending_ = false;
    std::string answered_query_;
    std::vector<provider::SearchResult> results_;
};

} // namespace orvu_ui::search
