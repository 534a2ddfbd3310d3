/*
 * Property and fixture tests that run the shared hostile checks over whole documents. Each of 200
 * seeds builds a randomly shaped document, which must pass exercise with no complaint and whose
 * saved bytes must load again. Every Automerge fixture file that loads is exercised the same way.
 */
#include "tests/doc/hostile_doc.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace plenko::doc {
namespace {

TEST(HostileDocuments, EveryReaderAndWriterKeepsItsPromisesOnOddShapes) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        std::mt19937 rng(seed);
        // Zero maps to zero rather than taking a modulo by zero, and the fixed per-seed engine
        // lets a failure be replayed from the printed seed.
        hostile::Choose choose = [&](std::uint32_t bound) { return bound == 0 ? 0 : rng() % bound; };
        crdt::Document doc = hostile::build(choose, 40);
        EXPECT_EQ(hostile::exercise(doc), "") << "seed " << seed;
        // What was written loads again.
        auto saved = doc.save();
        EXPECT_TRUE(crdt::Document::load(saved).has_value()) << "seed " << seed;
    }
}

TEST(HostileDocuments, AutomergeFixturesReadWithoutHarm) {
    std::filesystem::path dir = std::filesystem::path(PLENKO_FIXTURES_DIR) / "automerge";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int loaded = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        auto doc = crdt::Document::load(bytes);
        // Fixtures that fail to load are skipped, but at least one must load, so an empty or
        // wholly unreadable directory cannot pass.
        if (!doc) continue;
        ++loaded;
        EXPECT_EQ(hostile::exercise(*doc), "") << entry.path();
    }
    EXPECT_GT(loaded, 0);
}

} // namespace
} // namespace plenko::doc
