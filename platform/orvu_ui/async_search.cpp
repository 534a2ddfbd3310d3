/*
 * Runs provider searches on a named worker thread so the interface thread never waits. `ask`
 * numbers each question and puts it in a Mailbox shared with the worker. `serve` takes the
 * question, searches without the lock, and keeps the answer only if no newer question came
 * meanwhile. `poll` takes that answer and settles the shown results when its number still matches
 * `asked_`. The mailbox and worker are made together on the first question that needs a search,
 * and `close` flags the mailbox and lets go of it.
 */
#include "platform/orvu_ui/async_search.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/orvu_ui/thread.hpp"

namespace orvu_ui::search {

namespace {

struct Question {
    std::uint64_t number = 0;
    std::string query;
    std::size_t limit = 0;
    std::shared_ptr<const provider::SearchProvider> provider;
};

struct Answer {
    std::uint64_t number = 0;
    std::string query;
    std::vector<provider::SearchResult> results;
};

} // namespace

// One question and one answer at a time: a new question replaces one the worker has not taken,
// and an answer to a question that has been replaced since is dropped by the worker.
struct AsyncSearch::Mailbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Question> question;
    std::optional<Answer> answer;
    // Number of the latest question; the worker stores an answer only when its question carries
    // this number.
    std::uint64_t latest = 0;
    bool closed = false;
};

AsyncSearch &AsyncSearch::operator=(AsyncSearch &&other) noexcept {
    if (this != &other) {
        // The worker of the mailbox being replaced is told to end before this object takes the
        // other's; the other is left without a mailbox, so its own close does nothing.
        close();
        provider_ = std::move(other.provider_);
        mailbox_ = std::move(other.mailbox_);
        asked_ = other.asked_;
        pending_ = other.pending_;
        answered_query_ = std::move(other.answered_query_);
        results_ = std::move(other.results_);
    }
    return *this;
}

AsyncSearch::~AsyncSearch() {
    close();
}

void AsyncSearch::close() {
    if (!mailbox_) return;
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->closed = true;
        mailbox_->question.reset();
    }
    mailbox_->wake.notify_all();
    mailbox_.reset();
}

void AsyncSearch::set_provider(std::shared_ptr<const provider::SearchProvider> provider) {
    provider_ = std::move(provider);
}

void AsyncSearch::settle(std::string query, std::vector<provider::SearchResult> results) {
    pending_ = false;
    answered_query_ = std::move(query);
    results_ = std::move(results);
}

void AsyncSearch::ask(std::string query, std::size_t limit) {
    ++asked_;
    if (!provider_ || query.empty() || limit == 0) {
        // Raising latest and dropping the waiting question makes the worker throw away any answer
        // to an earlier question still being searched.
        if (mailbox_) {
            std::lock_guard lock(mailbox_->mutex);
            mailbox_->latest = asked_;
            mailbox_->question.reset();
        }
        settle(std::move(query), {});
        return;
    }
    pending_ = true;
    if (!mailbox_) {
        auto box = std::make_shared<Mailbox>();
        // When spawning fails the new mailbox is not kept, so the next question tries to start a
        // worker again.
        if (!thread::spawn_named("orvu-search", [box] { serve(box); })) {
            // No thread to be had: answer here rather than never.
            settle(query, provider_->provider_search_limited(query, limit));
            return;
        }
        mailbox_ = std::move(box);
    }
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->latest = asked_;
        mailbox_->question = Question{asked_, std::move(query), limit, provider_};
    }
    mailbox_->wake.notify_one();
}

void AsyncSearch::clear() {
    ask(std::string(), 0);
    answered_query_.clear();
}

bool AsyncSearch::poll() {
    if (!pending_ || !mailbox_) return false;
    std::optional<Answer> answer;
    {
        std::lock_guard lock(mailbox_->mutex);
        answer = std::exchange(mailbox_->answer, std::nullopt);
    }
    // `asked_` can move on after the worker stored its answer; an answer for an older number is
    // dropped here, already taken out of the slot.
    if (!answer || answer->number != asked_) return false;
    settle(std::move(answer->query), std::move(answer->results));
    return true;
}

void AsyncSearch::serve(const std::shared_ptr<Mailbox> &box) {
    for (;;) {
        Question q;
        {
            std::unique_lock lock(box->mutex);
            box->wake.wait(lock, [&] { return box->closed || box->question.has_value(); });
            if (box->closed) return;
            q = std::move(*box->question);
            box->question.reset();
        }
        // The search runs unlocked, so `ask` can post a newer question meanwhile; `closed` and
        // `latest` are checked again afterwards.
        auto results = q.provider->provider_search_limited(q.query, q.limit);
        std::lock_guard lock(box->mutex);
        if (box->closed) return;
        if (q.number == box->latest) box->answer = Answer{q.number, std::move(q.query), std::move(results)};
    }
}

} // namespace orvu_ui::search
