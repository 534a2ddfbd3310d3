#pragma once
// Column encodings of the binary format: run-length (RLE) columns of unsigned integers, deltas and
// strings, boolean run columns, value metadata + raw value columns, and column sets.
// Internal to the crdt library.
//
// Change hashes depend on every byte, so the RLE encoder is the reference's exact state machine:
// a lone value is a literal run of one, equal neighbours become a run, and a column of nulls only
// encodes to nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/leb128.hpp"
#include "platform/crdt/value.hpp"

namespace crdt::detail {

// Column ids with their type (spec = id << 4 | deflate << 3 | type).
namespace col {
enum : std::uint32_t {
    // ops
    ObjActor = 1,
    ObjCounter = 2,
    KeyActor = 17,
    KeyCounter = 19,
    KeyString = 21,
    IdActor = 33,
    IdCounter = 35,
    Insert = 52,
    Action = 66,
    ValueMeta = 86,
    ValueRaw = 87,
    PredGroup = 112,
    PredActor = 113,
    PredCounter = 115,
    SuccGroup = 128,
    SuccActor = 129,
    SuccCounter = 131,
    Expand = 148,
    MarkName = 165,
    // changes in a document
    ChangeActor = 1,
    ChangeSeq = 3,
    ChangeMaxOp = 19,
    ChangeTime = 35,
    ChangeMessage = 53,
    ChangeDepsGroup = 64,
    ChangeDepsIndex = 67,
    ChangeExtraMeta = 86,
    ChangeExtraRaw = 87,
};
constexpr std::uint32_t DeflateBit = 8;
}  // namespace col

// ---- encoders ----

enum class RleKind { Uint, Int, String };

// The RLE state machine; values are written as uLEB, sLEB or length-prefixed strings.
template <RleKind K> class RleEncoder {
public:
    using T = std::conditional_t<K == RleKind::Uint, std::uint64_t,
                                 std::conditional_t<K == RleKind::Int, std::int64_t, std::string_view>>;

    void append_null() {
        switch (state_) {
        case State::Empty: state_ = State::InitNulls, count_ = 1; return;
        case State::InitNulls:
        case State::Nulls: ++count_; return;
        case State::Lone: emit_literal_with_last(), state_ = State::Nulls, count_ = 1; return;
        case State::Run: emit_run(), state_ = State::Nulls, count_ = 1; return;
        case State::Lit: emit_literal_with_last(), state_ = State::Nulls, count_ = 1; return;
        }
    }

    void append(T v) {
        switch (state_) {
        case State::Empty: set_last(v), state_ = State::Lone; return;
        case State::InitNulls:
        case State::Nulls:
            emit_nulls();
            set_last(v), state_ = State::Lone;
            return;
        case State::Lone:
            if (last_ == v) {
                state_ = State::Run, count_ = 2;
            } else {
                lit_.clear(), lit_count_ = 0;
                push_lit(last_);
                set_last(v), state_ = State::Lit;
            }
            return;
        case State::Run:
            if (last_ == v) {
                ++count_;
            } else {
                emit_run();
                set_last(v), state_ = State::Lone;
            }
            return;
        case State::Lit:
            if (last_ == v) {
                put_sleb(out_, -static_cast<std::int64_t>(lit_count_));
                put_bytes(out_, lit_);
                lit_.clear(), lit_count_ = 0;
                state_ = State::Run, count_ = 2;
            } else {
                push_lit(last_);
                set_last(v);
            }
            return;
        }
    }

    void append(const std::optional<T>& v) { v ? append(*v) : append_null(); }

    Bytes finish() {
        switch (state_) {
        case State::Empty:
        case State::InitNulls: break;
        case State::Nulls: emit_nulls(); break;
        case State::Lone:
        case State::Lit: emit_literal_with_last(); break;
        case State::Run: emit_run(); break;
        }
        state_ = State::Empty;
        return std::move(out_);
    }

private:
    enum class State { Empty, InitNulls, Nulls, Lone, Run, Lit };

    void set_last(T v) {
        if constexpr (K == RleKind::String) {
            last_store_.assign(v);
            last_ = last_store_;
        } else {
            last_ = v;
        }
    }
    static void write(Bytes& out, T v) {
        if constexpr (K == RleKind::Uint)
            put_uleb(out, v);
        else if constexpr (K == RleKind::Int)
            put_sleb(out, v);
        else {
            put_uleb(out, v.size());
            put_bytes(out, v);
        }
    }
    void push_lit(T v) {
        write(lit_, v);
        ++lit_count_;
    }
    void emit_nulls() {
        out_.push_back(0);
        put_uleb(out_, count_);
    }
    void emit_run() {
        put_sleb(out_, static_cast<std::int64_t>(count_));
        write(out_, last_);
    }
    // Lone(v) and Lit(buf, v) both end as a literal run of buf + [v].
    void emit_literal_with_last() {
        if (state_ == State::Lone) lit_.clear(), lit_count_ = 0;
        put_sleb(out_, -static_cast<std::int64_t>(lit_count_ + 1));
        put_bytes(out_, lit_);
        write(out_, last_);
        lit_.clear(), lit_count_ = 0;
    }

    State state_ = State::Empty;
    std::uint64_t count_ = 0;
    T last_{};
    std::string last_store_;
    Bytes lit_;
    std::uint64_t lit_count_ = 0;
    Bytes out_;
};

using UintEncoder = RleEncoder<RleKind::Uint>;
using StringEncoder = RleEncoder<RleKind::String>;

class DeltaEncoder {
public:
    void append(std::int64_t v) {
        rle_.append(static_cast<std::int64_t>(static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(last_)));
        last_ = v;
    }
    void append_null() { rle_.append_null(); }
    void append(const std::optional<std::int64_t>& v) { v ? append(*v) : append_null(); }
    Bytes finish() { return rle_.finish(); }

private:
    RleEncoder<RleKind::Int> rle_;
    std::int64_t last_ = 0;
};

class BooleanEncoder {
public:
    void append(bool b) {
        if (b == last_) {
            ++count_;
        } else {
            put_uleb(out_, count_);
            last_ = b, count_ = 1;
        }
    }
    Bytes finish() {
        if (count_ > 0) put_uleb(out_, count_);
        count_ = 0, last_ = false;
        return std::move(out_);
    }

private:
    bool last_ = false;
    std::uint64_t count_ = 0;
    Bytes out_;
};

// Type codes of the value metadata column.
namespace vtype {
enum : std::uint8_t { Null = 0, False = 1, True = 2, Uint = 3, Int = 4, F64 = 5, Str = 6, Bytes = 7, Counter = 8,
                      Timestamp = 9 };
}

class ValueEncoder {
public:
    void append(const Scalar& v);
    void append_null() { meta_.append(vtype::Null); }
    // Raw bytes of the given type code as they are (the change columns' "extra bytes" use type 7).
    void append_raw(std::uint8_t type, std::span<const std::uint8_t> bytes) {
        meta_.append(static_cast<std::uint64_t>(bytes.size()) << 4 | type);
        put_bytes(raw_, bytes);
    }
    Bytes finish_meta() { return meta_.finish(); }
    Bytes finish_raw() { return std::move(raw_); }

private:
    UintEncoder meta_;
    Bytes raw_;
    Bytes tmp_;
};

// ---- decoders (streaming; they allocate nothing beyond one value) ----

template <RleKind K> class RleDecoder {
public:
    using T = std::conditional_t<K == RleKind::Uint, std::uint64_t,
                                 std::conditional_t<K == RleKind::Int, std::int64_t, std::string_view>>;

    RleDecoder() = default;
    explicit RleDecoder(std::span<const std::uint8_t> data) : r_(data) {}

    bool failed() const { return r_.failed(); }
    bool done() const { return remaining_ == 0 && r_.at_end(); }

    // The next value (nullopt for a null); at the end of the data, null and ended = true.
    std::optional<T> next(bool& ended) {
        ended = false;
        if (remaining_ == 0) {
            if (r_.at_end()) {
                ended = true;
                return std::nullopt;
            }
            std::int64_t n = r_.sleb();
            if (n > 0) {
                kind_ = Kind::Run, remaining_ = static_cast<std::uint64_t>(n);
                value_ = read();
            } else if (n < 0) {
                kind_ = Kind::Lit, remaining_ = 0 - static_cast<std::uint64_t>(n);
            } else {
                kind_ = Kind::Null, remaining_ = r_.uleb();
                if (remaining_ == 0) r_.fail();
            }
            if (r_.failed()) {
                remaining_ = 0;
                ended = true;
                return std::nullopt;
            }
        }
        --remaining_;
        switch (kind_) {
        case Kind::Run: return value_;
        case Kind::Null: return std::nullopt;
        case Kind::Lit: {
            T v = read();
            if (r_.failed()) {
                remaining_ = 0;
                ended = true;
                return std::nullopt;
            }
            return v;
        }
        }
        return std::nullopt;
    }
    std::optional<T> next() {
        bool ended;
        return next(ended);
    }

    // How many values remain (reading run headers, not repeated values); stops counting beyond limit.
    std::uint64_t count(std::uint64_t limit) const {
        RleDecoder d = *this;
        std::uint64_t n = d.remaining_;
        if (d.kind_ == Kind::Lit)
            for (std::uint64_t i = 0; i < d.remaining_ && !d.r_.failed(); ++i) (void)d.read();
        while (n <= limit && !d.r_.at_end() && !d.r_.failed()) {
            std::int64_t h = d.r_.sleb();
            if (h > 0) {
                n += static_cast<std::uint64_t>(h);
                (void)d.read();
            } else if (h < 0) {
                std::uint64_t k = 0 - static_cast<std::uint64_t>(h);
                n += k;
                for (std::uint64_t i = 0; i < k && n <= limit && !d.r_.failed(); ++i) (void)d.read();
            } else {
                n += d.r_.uleb();
            }
        }
        return n;
    }

private:
    enum class Kind { Run, Lit, Null };
    T read() {
        if constexpr (K == RleKind::Uint)
            return r_.uleb();
        else if constexpr (K == RleKind::Int)
            return r_.sleb();
        else {
            auto b = r_.bytes(r_.uleb());
            return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
        }
    }
    Reader r_;
    Kind kind_ = Kind::Null;
    std::uint64_t remaining_ = 0;
    T value_{};
};

using UintDecoder = RleDecoder<RleKind::Uint>;
using StringDecoder = RleDecoder<RleKind::String>;

class DeltaDecoder {
public:
    DeltaDecoder() = default;
    explicit DeltaDecoder(std::span<const std::uint8_t> data) : rle_(data) {}
    bool failed() const { return rle_.failed() || overflow_; }
    bool done() const { return rle_.done(); }
    std::optional<std::int64_t> next(bool& ended) {
        auto d = rle_.next(ended);
        if (!d) return std::nullopt;
        if (__builtin_add_overflow(abs_, *d, &abs_)) overflow_ = true;
        return abs_;
    }
    std::optional<std::int64_t> next() {
        bool ended;
        return next(ended);
    }

private:
    RleDecoder<RleKind::Int> rle_;
    std::int64_t abs_ = 0;
    bool overflow_ = false;
};

class BooleanDecoder {
public:
    BooleanDecoder() = default;
    explicit BooleanDecoder(std::span<const std::uint8_t> data) : r_(data) {}
    bool failed() const { return r_.failed(); }
    bool done() const { return remaining_ == 0 && r_.at_end(); }
    // At the end of the data: false and ended = true.
    bool next(bool& ended) {
        ended = false;
        while (remaining_ == 0) {
            if (r_.at_end()) {
                ended = true;
                return false;
            }
            if (started_) value_ = !value_;
            started_ = true;
            remaining_ = r_.uleb();
            if (r_.failed()) {
                ended = true;
                return false;
            }
        }
        --remaining_;
        return value_;
    }

private:
    Reader r_;
    bool value_ = false;
    bool started_ = false;
    std::uint64_t remaining_ = 0;
};

class ValueDecoder {
public:
    ValueDecoder() = default;
    ValueDecoder(std::span<const std::uint8_t> meta, std::span<const std::uint8_t> raw) : meta_(meta), raw_(raw) {}
    bool failed() const { return meta_.failed() || raw_.failed() || bad_; }
    bool done() const { return meta_.done() && raw_.at_end(); }
    // The next value; at the end of the metadata, null and ended = true. A malformed value sets
    // failed().
    Scalar next(bool& ended);
    // The next value's type code and raw bytes, unparsed.
    std::optional<std::pair<std::uint8_t, std::span<const std::uint8_t>>> next_raw(bool& ended);

private:
    UintDecoder meta_;
    Reader raw_;
    bool bad_ = false;
};

// ---- column sets ----

struct ColumnSpan {
    std::uint32_t spec = 0;  // with the deflate bit
    std::span<const std::uint8_t> data;
};

// Reads "count, (spec, length)*" and checks the specs ascend (deflate bit ignored) without repeats.
std::optional<std::vector<std::pair<std::uint32_t, std::uint64_t>>> read_column_metadata(Reader& r);

// Writes column metadata and data for columns given in ascending spec order; empty ones are left out.
struct ColumnOut {
    std::uint32_t spec;
    Bytes data;
};
void drop_empty(std::vector<ColumnOut>& cols);
void write_column_metadata(Bytes& out, const std::vector<ColumnOut>& cols);
void write_column_data(Bytes& out, const std::vector<ColumnOut>& cols);

}  // namespace crdt::detail
