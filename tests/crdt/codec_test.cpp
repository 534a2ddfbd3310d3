// The byte-level codecs: LEB128, run-length columns, chunks and hashes.
#include <gtest/gtest.h>

#include <optional>

#include "platform/crdt/chunk.hpp"
#include "platform/crdt/columns.hpp"
#include "tests/crdt/test_util.hpp"

namespace crdt::detail {
namespace {

using test::hex;

// Encodings must be the shortest LEB128 forms; for example 133 has low seven bits 0x05, written
// with the continuation bit as 0x85, then the remaining 1 as 0x01, giving 8501.
TEST(Leb128, ShortestFormsRoundTripAndOverlongFormsFail) {
    const std::vector<std::pair<std::uint64_t, const char*>> unsigned_cases = {
        {0, "00"}, {127, "7f"}, {128, "8001"}, {133, "8501"}, {~std::uint64_t{0}, "ffffffffffffffffff01"}};
    for (auto [v, h] : unsigned_cases) {
        Bytes b;
        put_uleb(b, v);
        EXPECT_EQ(to_hex(b), h);
        Reader r(b);
        EXPECT_EQ(r.uleb(), v);
        EXPECT_FALSE(r.failed());
    }
    const std::vector<std::pair<std::int64_t, const char*>> signed_cases = {
        {0, "00"}, {-1, "7f"}, {63, "3f"}, {64, "c000"}, {-64, "40"}, {-65, "bf7f"},
        {INT64_MIN, "808080808080808080 7f"}, {INT64_MAX, "ffffffffffffffffff00"}};
    for (auto [v, h] : signed_cases) {
        Bytes b;
        put_sleb(b, v);
        // Compared through hex(), which drops spaces, so the spaced INT64_MIN string still
        // matches.
        EXPECT_EQ(b, hex(h));
        Reader r(b);
        EXPECT_EQ(r.sleb(), v);
        EXPECT_FALSE(r.failed());
    }
    // Each input is overlong (a trailing zero byte), goes beyond 64 bits, or ends on a byte whose
    // continuation bit is set; reading it must mark the reader failed.
    for (const char* bad : {"8000", "ff80", "ffffffffffffffffff02", "ffffffffffffffffffff01", "80"}) {
        Bytes b = hex(bad);
        Reader r(b);
        (void)r.uleb();
        EXPECT_TRUE(r.failed()) << bad;
    }
    // Signed forms fail the same ways; ff7f is an overlong spelling of -1, whose shortest form is
    // 7f.
    for (const char* bad : {"8000", "ff7f", "ffffffffffffffffff01", "80"}) {
        Bytes b = hex(bad);
        Reader r(b);
        (void)r.sleb();
        EXPECT_TRUE(r.failed()) << bad;
    }
}

Bytes encode_uints(const std::vector<std::optional<std::uint64_t>>& values) {
    UintEncoder e;
    for (const auto& v : values) e.append(v);
    return e.finish();
}

TEST(Columns, RunLengthEncodingIsTheReferenceStateMachine) {
    using V = std::vector<std::optional<std::uint64_t>>;
    // Runs start with a signed count: a positive count repeats the next value that many times, a
    // negative one gives that many literal values, and 0 is followed by a count of nulls; {1, 2,
    // 3} thus becomes 7d (-3) then 01 02 03.
    const std::vector<std::pair<V, const char*>> cases = {
        {{}, ""},
        {{std::nullopt, std::nullopt}, ""},  // all-null columns are left out
        {{5}, "7f05"},
        {{1, 1, 1}, "0301"},
        {{1, 2, 3}, "7d010203"},
        {{1, 2, 2, 3}, "7f0102027f03"},
        {{std::nullopt, 1}, "00017f01"},
        {{1, std::nullopt}, "7f010001"},
        {{1, 1, std::nullopt, std::nullopt, 2}, "020100027f02"},
    };
    for (const auto& [values, h] : cases) {
        Bytes b = encode_uints(values);
        EXPECT_EQ(to_hex(b), h);
        UintDecoder d(b);
        V back;
        // next sets ended once the column is used up; the value returned along with it is not part
        // of the column.
        for (bool ended = false;;) {
            auto v = d.next(ended);
            if (ended) break;
            back.push_back(v);
        }
        EXPECT_FALSE(d.failed());
        // An all-null column encodes to nothing, so it decodes to an empty list rather than to its
        // nulls.
        if (std::string(h).empty())
            EXPECT_TRUE(back.empty());
        else
            EXPECT_EQ(back, values);
    }
}

TEST(Columns, DeltaBooleanAndStrings) {
    DeltaEncoder delta;
    for (std::optional<std::int64_t> v : {std::optional<std::int64_t>(3), std::optional<std::int64_t>(4),
                                          std::optional<std::int64_t>(), std::optional<std::int64_t>(5)})
        delta.append(v);
    // Values are stored as differences from the previous value: 3 and 4 give a literal run of 3
    // and 1, the null gives a null run of one, and 5 gives a delta of 1 from 4.
    Bytes d = delta.finish();
    EXPECT_EQ(to_hex(d), "7e0301" "0001" "7f01");  // a null leaves the running value alone
    DeltaDecoder dd(d);
    EXPECT_EQ(dd.next(), 3);
    EXPECT_EQ(dd.next(), 4);
    EXPECT_EQ(dd.next(), std::nullopt);
    EXPECT_EQ(dd.next(), 5);

    BooleanEncoder b;
    // Booleans are alternating run lengths: zero falses, two trues, one false.
    for (bool v : {true, true, false}) b.append(v);
    EXPECT_EQ(to_hex(b.finish()), "000201");  // starts with the count of falses

    StringEncoder s;
    s.append(std::string_view("ab"));
    s.append(std::string_view("ab"));
    s.append_null();
    // A repeat run of two holding the length-prefixed string ab, then a null run of one.
    EXPECT_EQ(to_hex(s.finish()), "0202616200" "01");
}

TEST(Columns, MalformedRunsFail) {
    // Each input is cut short or empty: a repeat count with no value, a literal run of two with
    // one value, a null marker with no count, a null run of zero, and a null count whose byte has
    // its continuation bit set.
    for (const char* bad : {"05", "7e01", "00", "0000", "0080"}) {
        Bytes b = hex(bad);
        UintDecoder d(b);
        // Reads until the column ends, so a failed decoder must still report an end.
        for (bool ended = false; !ended;) d.next(ended);
        EXPECT_TRUE(d.failed()) << bad;
    }
}

TEST(Chunks, HashesChecksumsAndDeflate) {
    // the empty document as the reference writes it
    EXPECT_EQ(to_hex(make_chunk(ChunkType::Document, hex("00000000"))), "856f4a83b81a9544000400000000");
    Bytes big;
    // 700000 bytes cycle through seven characters, shifted up by one every 100000 bytes, so the
    // data repeats enough for deflate to shrink it.
    for (int i = 0; i < 700000; ++i) big.push_back(static_cast<std::uint8_t>("abc,123"[i % 7] + i / 100000));
    Bytes copy = big;
    // deflate_each compresses each given buffer in place.
    deflate_each({&copy});
    EXPECT_LT(copy.size(), big.size());
    // A budget sized from the compressed input is large enough for the full output here.
    Budget budget = Budget::for_input(copy.size());
    auto back = inflate_raw(copy, budget);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, big);
    // output beyond the budget is refused
    Budget small{1000, 1000};
    EXPECT_FALSE(inflate_raw(copy, small));
    // truncated streams are refused
    Budget again = Budget::for_input(copy.size());
    EXPECT_FALSE(inflate_raw(std::span(copy.data(), copy.size() / 2), again));
}

}  // namespace
}  // namespace crdt::detail
