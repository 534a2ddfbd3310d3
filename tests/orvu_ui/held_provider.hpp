/*
 * A SearchProvider whose searches block while held, plus a polling wait for tests. HeldProvider
 * answers each query with at most two results titled after it, waiting under its mutex until
 * release clears the hold. This lets a test keep a worker's search in flight and then let it
 * finish. wait_until then polls for what the worker delivered.
 */
#pragma once
// A search provider for tests whose searches can be held back, to stand for a slow search on the
// worker; and a bounded wait for what a worker delivers.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/orvu_ui/search_provider.hpp"

namespace orvu_ui::testing {

using orvu_actions::door::ActionAddress;
using search::provider::SearchCursor;
using search::provider::SearchPage;
using search::provider::SearchProvider;
using search::provider::SearchResult;

inline SearchResult result(std::string title, std::string resource) {
    SearchResult r;
    r.title = std::move(title);
    r.category = "Things";
    // The id is an action address on the given resource, with the action "open".
    r.id = SearchResult::action_id(ActionAddress{std::move(resource), "open"});
    return r;
}

// Answers every query with one result titled after it; while held, searches wait for release.
class HeldProvider final : public SearchProvider {
  public:
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Notifying after the lock is dropped wakes every waiting search.
        wake_.notify_all();
    }
    std::string provider_name() const override { return "Held"; }
    std::optional<std::size_t> provider_stats() const override { return 0; }
    bool provider_cursor_is_current(const SearchCursor &) const override { return false; }
    std::vector<SearchResult> provider_search(std::string_view q) const override {
        return provider_search_limited(q, 256);
    }
    std::vector<SearchResult> provider_search_limited(std::string_view q, std::size_t limit) const override {
        std::unique_lock lock(mutex_);
        // A search that starts while held returns only after release, and the lock stays held
        // while its results are built.
        wake_.wait(lock, [&] { return !held_; });
        std::vector<SearchResult> out;
        // At most two results, fewer if limit is smaller; for example, limit 1 with query "q"
        // gives only "q 0".
        for (std::size_t i = 0; i < std::min<std::size_t>(limit, 2); ++i)
            out.push_back(result(std::string(q) + " " + std::to_string(i), "thing:" + std::string(q)));
        return out;
    }
    SearchPage provider_query_page(std::string_view, std::optional<SearchCursor>,
                                   std::size_t) const override {
        return {};
    }
    std::optional<orvu_actions::resource::Resource>
    resolve_search_result(const ActionAddress &) const override {
        return std::nullopt;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    bool held_ = false;
};

// Checks up to 400 times, 5 ms apart (about two seconds), and returns false if done never became
// true.
template <class Done> bool wait_until(Done done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace orvu_ui::testing
