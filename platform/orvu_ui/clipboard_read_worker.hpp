#pragma once
// Reading the clipboard away from the interface thread.
//
// A text that another program holds may take seconds to come: the holder answers late, or hands
// a large text over in parts. The window keeps answering keys meanwhile. A read's answer comes at
// once when it is at hand (our own copy, an empty clipboard, a failure that still stands);
// otherwise a thread of the read's own waits for it, and the interface thread collects the answer
// once a frame. One read at a time. A cancelled read is broken off and its answer never given.
// The owner (one per window) does all of this on the interface thread.

#include <memory>
#include <optional>
#include <thread>

#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/text_selection.hpp"

namespace orvu_ui::clipboard_read_worker {

class ReadWorker {
  public:
    ReadWorker() = default;
    ReadWorker(const ReadWorker &) = delete;
    ReadWorker &operator=(const ReadWorker &) = delete;
    // Breaks a read under way off and waits for its thread (a moment: the break ends the wait).
    ~ReadWorker();

    // Begins a read: its answer when that is at hand at once, else none and the read is under
    // way. A read already under way is cancelled first.
    std::optional<text_selection::ClipboardText> start(clock::Instant now);
    // Whether a read is under way (its answer not yet taken).
    bool reading() const { return thread_.joinable(); }
    // When the read under way began.
    clock::Instant started() const { return started_; }
    // The answer of the read under way once it has come; the read is over then.
    std::optional<text_selection::ClipboardText> take_answer();
    // Waits until the read under way has its answer (then take_answer gives it), or until `until`.
    void wait_for_answer(clock::Instant until);
    // Breaks the read under way off; nothing of it is given.
    void cancel();

  private:
    struct Mailbox;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<text_selection::PendingRead> pending_;
    std::thread thread_;
    clock::Instant started_{};
};

} // namespace orvu_ui::clipboard_read_worker
