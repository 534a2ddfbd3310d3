/*
 * Tests for the typed readers of single document values. number_at turns each numeric scalar kind
 * into a saturated 64-bit integer, and text_at accepts only string scalars. The fresh-object
 * helpers stop the program with a fixed message when the put or insert beneath them fails.
 */
#include "src/doc/values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "tests/doc/doc_test_util.hpp"

namespace plenko::doc {
namespace {

using crdt::Scalar;

TEST(DocValues, NumbersComeFromEveryNumericScalarWithSaturation) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        Scalar value;
        std::optional<std::int64_t> want;
    };
    // Floats truncate toward zero and saturate at the int64 bounds, and NaN reads as 0. 2^63 as a
    // double is one past the largest int64, so it saturates to max. Counters and timestamps count
    // as numbers; text, booleans, null and bytes do not.
    const Case cases[] = {
        {Scalar::integer(-4), -4},
        {Scalar::integer(min), min},
        {Scalar::uint(7), 7},
        {Scalar::uint(4294967298u), 4294967298},
        // An unsigned value past the signed range is reinterpreted, not saturated.
        {Scalar::uint(std::numeric_limits<std::uint64_t>::max()), -1},
        {Scalar::f64(1.9), 1},
        {Scalar::f64(-1.9), -1},
        {Scalar::f64(std::nan("")), 0},
        {Scalar::f64(1e300), max},
        {Scalar::f64(-INFINITY), min},
        {Scalar::f64(9223372036854775808.0), max},
        {Scalar::counter(12), 12},
        {Scalar::timestamp(-5000), -5000},
        {Scalar::str("2"), std::nullopt},
        {Scalar::boolean(true), std::nullopt},
        {Scalar::null(), std::nullopt},
        {Scalar::bytes({1, 2}), std::nullopt},
    };
    crdt::Document doc = testing::doc_with_actor(1);
    for (const Case &c : cases) {
        // Each case overwrites the same key, so only the current case's value is read.
        testing::put(doc, crdt::ObjId::root(), "n", c.value);
        EXPECT_EQ(number_at(doc, crdt::ObjId::root(), "n"), c.want) << crdt::kind_name(c.value.kind());
    }
    EXPECT_EQ(number_at(doc, crdt::ObjId::root(), "absent"), std::nullopt);
}

TEST(DocValues, TextOnlyFromTextScalars) {
    crdt::Document doc = testing::doc_with_actor(1);
    crdt::ObjId root = crdt::ObjId::root();
    testing::put(doc, root, "s", Scalar::str("x"));
    testing::put(doc, root, "e", Scalar::str(""));
    testing::put(doc, root, "i", Scalar::integer(3));
    ASSERT_TRUE(doc.put_object(root, "t", crdt::ObjType::Text).has_value());
    EXPECT_EQ(text_at(doc, root, "s"), "x");
    EXPECT_EQ(text_at(doc, root, "e"), "");
    EXPECT_EQ(text_at(doc, root, "i"), std::nullopt);
    EXPECT_EQ(text_at(doc, root, "t"), std::nullopt); // a text object is not a text scalar
    EXPECT_EQ(map_at(doc, root, "t"), std::nullopt);
}

TEST(DocValuesDeathTest, FreshObjectFailuresStopTheProgramWithTheirMessages) {
    crdt::Document doc = testing::doc_with_actor(1);
    // Counter 999 names an object never created in this fresh document, so the put fails.
    crdt::ObjId missing(999, doc.actor_id());
    EXPECT_DEATH(put_fresh_object(doc, missing, "k", crdt::ObjType::Map),
                 "put_object on a freshly-verified object never fails");
    crdt::ObjId list = *doc.put_object(crdt::ObjId::root(), "l", crdt::ObjType::List);
    // The list is empty, so index 5 is out of range and the insert fails.
    EXPECT_DEATH(insert_fresh_object(doc, list, 5, crdt::ObjType::Map),
                 "insert_object at a freshly-verified index never fails");
}

} // namespace
} // namespace plenko::doc
