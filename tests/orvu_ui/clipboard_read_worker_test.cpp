// The clipboard read away from the interface thread: answers at hand come at once, a late answer
// is collected once it came, and a cancelled read gives nothing. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/orvu_ui/clipboard_read_worker.hpp"
#include "platform/orvu_ui/text_selection.hpp"

namespace orvu_ui::clipboard_read_worker {
namespace {

using text_selection::ClipboardText;

// A holder whose reads wait until the test answers them or they are broken off.
class Gate final : public text_selection::ClipboardBackend {
  public:
    void set_text(std::string_view) override {}
    ClipboardText text(std::size_t) override { return {}; }
    text_selection::ReadStart begin_read(std::size_t) override {
        if (at_hand) {
            ClipboardText read;
            read.text = "at hand";
            return read;
        }
        return std::make_unique<Read>(*this);
    }
    void answer(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        cv_.notify_all();
    }

    bool at_hand = false;
    std::atomic<int> interrupted{0};

  private:
    class Read final : public text_selection::PendingRead {
      public:
        explicit Read(Gate &gate) : gate_(gate) {}
        ClipboardText wait() override {
            std::unique_lock lock(gate_.mutex_);
            gate_.cv_.wait(lock, [&] { return gate_.text_ || broken_; });
            ClipboardText read;
            if (broken_)
                read.failure = "broken off";
            else
                read.text = *gate_.text_;
            return read;
        }
        void interrupt() override {
            std::lock_guard lock(gate_.mutex_);
            broken_ = true;
            ++gate_.interrupted;
            gate_.cv_.notify_all();
        }

      private:
        Gate &gate_;
        bool broken_ = false;
    };

    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<std::string> text_;
};

struct Installed {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    Installed() { text_selection::install_clipboard_backend(gate); }
    ~Installed() { text_selection::install_clipboard_backend(nullptr); }
};

ClipboardText take_within_seconds(ReadWorker &worker) {
    const auto give_up = clock::now() + std::chrono::seconds(10);
    while (clock::now() < give_up) {
        worker.wait_for_answer(clock::now() + std::chrono::milliseconds(50));
        if (auto answer = worker.take_answer()) return *answer;
    }
    ADD_FAILURE() << "no answer came";
    return {};
}

TEST(ClipboardReadWorker, AnAnswerAtHandComesAtOnceALateOneWhenItCame) {
    Installed in;
    ReadWorker worker;
    in.gate->at_hand = true;
    auto at_once = worker.start(clock::now());
    ASSERT_TRUE(at_once);
    EXPECT_EQ(at_once->text, "at hand");
    EXPECT_FALSE(worker.reading());

    in.gate->at_hand = false;
    EXPECT_FALSE(worker.start(clock::now()));
    EXPECT_TRUE(worker.reading());
    EXPECT_FALSE(worker.take_answer());
    std::thread holder([&] { in.gate->answer(std::string("caf\xff")); });
    const ClipboardText late = take_within_seconds(worker);
    holder.join();
    // Bytes that are no UTF-8 are made well-formed on the way.
    EXPECT_EQ(late.text, "caf\xEF\xBF\xBD");
    EXPECT_FALSE(worker.reading());
    EXPECT_EQ(in.gate->interrupted, 0);
}

TEST(ClipboardReadWorker, ACancelledReadIsBrokenOffAndGivesNothing) {
    Installed in;
    {
        ReadWorker worker;
        EXPECT_FALSE(worker.start(clock::now()));
        worker.cancel();
        EXPECT_EQ(in.gate->interrupted, 1);
        EXPECT_FALSE(worker.reading());
        EXPECT_FALSE(worker.take_answer());
        // A new read cancels the one under way; the end of the worker cancels the last.
        EXPECT_FALSE(worker.start(clock::now()));
        EXPECT_FALSE(worker.start(clock::now()));
        EXPECT_EQ(in.gate->interrupted, 2);
    }
    EXPECT_EQ(in.gate->interrupted, 3);
    // What a cancelled read answered on its way out is never the next read's answer.
    ReadWorker worker;
    EXPECT_FALSE(worker.start(clock::now()));
    worker.cancel();
    EXPECT_FALSE(worker.start(clock::now()));
    EXPECT_FALSE(worker.take_answer());
    std::thread holder([&] { in.gate->answer("for the second read"); });
    EXPECT_EQ(take_within_seconds(worker).text, "for the second read");
    holder.join();
}

} // namespace
} // namespace orvu_ui::clipboard_read_worker
