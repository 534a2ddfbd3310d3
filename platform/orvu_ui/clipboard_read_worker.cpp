/*
 * Runs a clipboard read on its own thread when the answer is not at hand: start launches it, the
 * thread blocks in the pending read's wait and leaves the result in a shared mailbox, and
 * take_answer or wait_for_answer look there from the interface thread. A joinable thread marks a
 * read under way; cancel interrupts before joining, and take_answer joins only once the answer is
 * in.
 */
#include "platform/orvu_ui/clipboard_read_worker.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>
#include <variant>

namespace orvu_ui::clipboard_read_worker {

using text_selection::ClipboardText;

// Where the thread leaves its answer.
struct ReadWorker::Mailbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<ClipboardText> answer;
};

ReadWorker::~ReadWorker() {
    cancel();
}

std::optional<ClipboardText> ReadWorker::start(clock::Instant now) {
    cancel();
    auto begun = text_selection::clipboard_begin_read();
    if (auto *answer = std::get_if<ClipboardText>(&begun)) return std::move(*answer);
    pending_ = std::get<std::unique_ptr<text_selection::PendingRead>>(std::move(begun));
    mailbox_ = std::make_shared<Mailbox>();
    started_ = now;
    try {
        // The thread holds a raw pointer to the pending read and its own share of the mailbox;
        // once the thread exists, every path that resets pending_ joins it first.
        thread_ = std::thread([read = pending_.get(), box = mailbox_] {
            ClipboardText answer = read->wait();
            std::lock_guard lock(box->mutex);
            box->answer = std::move(answer);
            box->arrived.notify_all();
        });
    } catch (const std::system_error &) {
        // No thread was made, so the read is dropped and a failed answer is returned at once.
        pending_.reset();
        mailbox_.reset();
        ClipboardText failed;
        failed.failure = "no thread could be started to read it";
        return failed;
    }
    return std::nullopt;
}

std::optional<ClipboardText> ReadWorker::take_answer() {
    if (!thread_.joinable()) return std::nullopt;
    std::optional<ClipboardText> answer;
    {
        std::lock_guard lock(mailbox_->mutex);
        answer = std::move(mailbox_->answer);
    }
    if (!answer) return std::nullopt;
    // The thread has left its answer and has nothing more to do.
    thread_.join();
    pending_.reset();
    mailbox_.reset();
    return answer;
}

void ReadWorker::wait_for_answer(clock::Instant until) {
    if (!thread_.joinable()) return;
    std::unique_lock lock(mailbox_->mutex);
    mailbox_->arrived.wait_until(lock, until, [&] { return mailbox_->answer.has_value(); });
}

void ReadWorker::cancel() {
    if (!thread_.joinable()) return;
    pending_->interrupt();
    thread_.join();
    pending_.reset();
    mailbox_.reset();
}

} // namespace orvu_ui::clipboard_read_worker
