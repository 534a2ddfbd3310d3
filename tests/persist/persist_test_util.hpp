#pragma once
// Shared pieces of the persistence tests: a private data folder, file helpers and small documents.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/crdt/document.hpp"

namespace plenko::persist::testing {

namespace fs = std::filesystem;

// A fresh folder named after the test, used as XDG_DATA_HOME while the object lives.
struct DataHome {
    fs::path root;
    // The data folder, and the state and cache folders where recovery files go.
    static constexpr const char *kVariables[] = {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};
    std::optional<std::string> old[3];

    DataHome() {
        root = fs::temp_directory_path() / ("plenko_persist_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(root);
        for (int i = 0; i < 3; ++i) {
            if (const char *v = std::getenv(kVariables[i])) old[i] = v;
            ::setenv(kVariables[i], (i == 0 ? root : root / kVariables[i]).c_str(), 1);
        }
    }
    ~DataHome() {
        for (int i = 0; i < 3; ++i) {
            if (old[i])
                ::setenv(kVariables[i], old[i]->c_str(), 1);
            else
                ::unsetenv(kVariables[i]);
        }
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(root, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    fs::path dir() const { return root / "orvu" / "plenko"; }
    fs::path workbook() const { return dir() / "workbook.automerge"; }
    fs::path recovery_dir() const { return root / "XDG_STATE_HOME" / "orvu" / "plenko"; }
};

inline std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const fs::path &p, const std::string &bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const fs::path &dir) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs `body` without root's power over file permissions: as "nobody" (the effective ids only,
// given back after) when the tests run as root, the folder tree `owned` handed to that user first.
inline void as_unprivileged(const fs::path &owned, const std::function<void()> &body) {
    if (::geteuid() != 0) return body();
    constexpr uid_t kNobody = 65534;
    std::error_code ec;
    ASSERT_EQ(::lchown(owned.c_str(), kNobody, kNobody), 0);
    for (const auto &e : fs::recursive_directory_iterator(owned, ec))
        ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    struct Restore {
        ~Restore() {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    } restore;
    ASSERT_EQ(::setegid(kNobody), 0);
    ASSERT_EQ(::seteuid(kNobody), 0);
    body();
}

inline void put_text(crdt::Document &doc, const std::string &key, const std::string &value) {
    ASSERT_TRUE(doc.put(crdt::ObjId::root(), key, crdt::Scalar::str(value)).has_value());
    doc.commit();
}

inline std::optional<std::string> text_at(const crdt::Document &doc, const std::string &key) {
    auto v = doc.get(crdt::ObjId::root(), key);
    if (!v || !*v || !(*v)->scalar()) return std::nullopt;
    if (const auto *s = (*v)->scalar()->get_if<std::string>()) return *s;
    return std::nullopt;
}

inline std::optional<crdt::Document> load_file(const fs::path &p) {
    const std::string bytes = slurp(p);
    auto doc = crdt::Document::load(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

} // namespace plenko::persist::testing
