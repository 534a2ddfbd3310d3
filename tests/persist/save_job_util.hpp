#pragma once
// Running save jobs as the application does, and putting files at the workbook path as other
// programs do.

#include <chrono>
#include <functional>

#include "src/persist/save_worker.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::persist::testing {

// A document of its own history: the workbook map the application keeps everything under.
inline crdt::Document workbook_with(const std::string &a1) {
    crdt::Document doc;
    EXPECT_TRUE(doc.put_object(crdt::ObjId::root(), "wb", crdt::ObjType::Map).has_value());
    put_text(doc, "A1", a1);
    return doc;
}

// 2024-03-05 06:07:08 UTC names a kept file.
inline std::chrono::system_clock::time_point kept_time() {
    return std::chrono::system_clock::time_point{} + std::chrono::seconds(1709618828);
}
inline constexpr const char *kKeptName = "workbook.automerge.replaced-20240305-060708";

// Saves as the application does: comparing the file with what the last save left there.
inline Saved save_checked(const fs::path &path, crdt::Document &doc, std::optional<OnDisk> expected,
                          bool only_if_changed = false, std::uint64_t max_bytes = kMaxDocumentFileBytes,
                          std::function<void()> before_commit = {}) {
    auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
    run_save_job(SaveJob{std::move(tx), path, doc.fork(), doc.heads(), 5, std::move(expected),
                         only_if_changed, kept_time(), max_bytes, std::move(before_commit)});
    auto got = rx.try_recv();
    EXPECT_TRUE(got.value.has_value());
    return std::get<Saved>(std::move(*got.value));
}

// Puts `bytes` at the path the way a backup tool or a sync tool does: a new file renamed over it.
inline void replace_with(const fs::path &path, const std::string &bytes) {
    spit(path.string() + ".incoming", bytes);
    fs::rename(path.string() + ".incoming", path);
}

inline std::string bytes_of(crdt::Document &doc) {
    const crdt::Bytes b = doc.save();
    return std::string(b.begin(), b.end());
}

inline std::span<const std::uint8_t> as_bytes(const std::string &s) {
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

} // namespace plenko::persist::testing
