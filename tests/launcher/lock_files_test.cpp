// The lock's files, wherever the claim puts them, are among the files no export may replace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "launcher/workbook_lock.hpp"
#include "src/persist/own_files.hpp"

namespace plenko::launcher {
namespace {

namespace fs = std::filesystem;

// Joins the workbook's own files with the runtime lock's own files and checks that each lock path
// and raise path, both beside the workbook and in the runtime folder, is found in that list.
TEST(LockFiles, AreTheProgramsOwnFiles) {
    // The process id keeps test runs at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("plenko_lock_files_" + std::to_string(::getpid()));
    const fs::path workbook = root / "data" / "workbook.automerge", runtime = root / "run";
    fs::create_directories(workbook.parent_path());
    fs::create_directories(runtime);
    persist::OwnFiles own = persist::workbook_own_files(workbook);
    auto lock = persist::runtime_lock_own_files(runtime, workbook);
    // One merged list lets a single lookup cover both places.
    own.insert(own.end(), lock.begin(), lock.end());
    for (const fs::path &p : {workbook_lock_path(workbook), workbook_raise_path(workbook),
                              runtime_lock_path(runtime, workbook), runtime_raise_path(runtime, workbook)})
        EXPECT_TRUE(persist::own_file_named(p, own)) << p;
    fs::remove_all(root);
}

} // namespace
} // namespace plenko::launcher
