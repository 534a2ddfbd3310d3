// Searching a provider on the search worker: only the latest question is answered, and the worker
// outlives its asker safely. Also built with ThreadSanitizer.
#include <gtest/gtest.h>

#include <memory>

#include "platform/orvu_ui/async_search.hpp"
#include "tests/orvu_ui/held_provider.hpp"

using namespace orvu_ui;
using orvu_ui::testing::HeldProvider;
using orvu_ui::testing::wait_until;

TEST(AsyncSearch, AnswersOnlyTheLatestQuestion) {
    auto provider = std::make_shared<HeldProvider>();
    search::AsyncSearch s;
    s.set_provider(provider);
    provider->hold();
    s.ask("a", 8);
    s.ask("ab", 8); // replaces "a" before or while it is searched
    EXPECT_TRUE(s.pending());
    EXPECT_FALSE(s.poll());
    provider->release();
    ASSERT_TRUE(wait_until([&] { return s.poll(); }));
    EXPECT_FALSE(s.pending());
    EXPECT_EQ(s.answered_query(), "ab");
    ASSERT_EQ(s.results().size(), 2u);
    EXPECT_EQ(s.results()[0].title, "ab 0");

    // An empty query answers nothing at once, and a late answer to the earlier one is dropped.
    provider->hold();
    s.ask("abc", 8);
    s.ask("", 8);
    EXPECT_FALSE(s.pending());
    EXPECT_TRUE(s.results().empty());
    provider->release();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(s.poll());
    EXPECT_TRUE(s.results().empty());
}

TEST(AsyncSearch, EndsWhileItsWorkerIsStillSearching) {
    auto provider = std::make_shared<HeldProvider>();
    provider->hold();
    {
        search::AsyncSearch s;
        s.set_provider(provider);
        s.ask("x", 8);
    }
    provider->release(); // the worker finishes its search and ends on its own
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
