#pragma once
// A capacity-1 channel between a worker and the interface thread. The receiver polls without
// blocking and can tell "nothing yet" from "the sender went away without sending".

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace orvu_ui::channel {

enum class RecvStatus { Value, Empty, Closed };

template <class T> class Receiver;
template <class T> class Sender;

namespace detail {
template <class T> struct Slot {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_alive = true;
    bool receiver_alive = true;
};
} // namespace detail

template <class T> struct TryRecv {
    RecvStatus status = RecvStatus::Empty;
    std::optional<T> value;
    bool is_empty() const { return status == RecvStatus::Empty; }
    bool is_closed() const { return status == RecvStatus::Closed; }
};

template <class T> class Sender {
  public:
    Sender(Sender&& o) noexcept : slot_(std::move(o.slot_)) {}
    Sender& operator=(Sender&& o) noexcept {
        if (this != &o) {
            close();
            slot_ = std::move(o.slot_);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { close(); }

    // Stores the value unless one is waiting already or the receiver is gone; says whether it did.
    bool try_send(T value) {
        if (!slot_)
            return false;
        std::lock_guard lock(slot_->mutex);
        if (slot_->value || !slot_->receiver_alive)
            return false;
        slot_->value = std::move(value);
        return true;
    }

  private:
    template <class U> friend std::pair<Sender<U>, Receiver<U>> bounded();
    explicit Sender(std::shared_ptr<detail::Slot<T>> s) : slot_(std::move(s)) {}
    void close() {
        if (!slot_)
            return;
        std::lock_guard lock(slot_->mutex);
        slot_->sender_alive = false;
    }
    std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T> class Receiver {
  public:
    Receiver(Receiver&& o) noexcept : slot_(std::move(o.slot_)) {}
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            slot_ = std::move(o.slot_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // A waiting value; else Empty while the sender lives, Closed once it is gone.
    TryRecv<T> try_recv() {
        if (!slot_)
            return {RecvStatus::Closed, std::nullopt};
        std::lock_guard lock(slot_->mutex);
        if (slot_->value) {
            TryRecv<T> r{RecvStatus::Value, std::move(slot_->value)};
            slot_->value.reset();
            return r;
        }
        return {slot_->sender_alive ? RecvStatus::Empty : RecvStatus::Closed, std::nullopt};
    }

  private:
    template <class U> friend std::pair<Sender<U>, Receiver<U>> bounded();
    explicit Receiver(std::shared_ptr<detail::Slot<T>> s) : slot_(std::move(s)) {}
    void close() {
        if (!slot_)
            return;
        std::lock_guard lock(slot_->mutex);
        slot_->receiver_alive = false;
    }
    std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T> std::pair<Sender<T>, Receiver<T>> bounded() {
    auto slot = std::make_shared<detail::Slot<T>>();
    return {Sender<T>(slot), Receiver<T>(slot)};
}

} // namespace orvu_ui::channel
