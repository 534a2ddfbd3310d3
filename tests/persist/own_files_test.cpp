// Which paths name the program's own files, on real folders with hard and symbolic links, files
// that exist and names that do not yet.
#include "src/persist/own_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "src/persist/keep_aside.hpp"
#include "src/persist/recovery_file.hpp"
#include "src/persist/save_worker.hpp"

namespace plenko::persist {
namespace {

namespace fs = std::filesystem;

// The four answers own_file_named gives back. Every case compares against them exactly, so any
// change to this wording has to be made in both places.
const std::string kWorkbook = "the workbook Plenko has open";
const std::string kBeside = "a file Plenko keeps beside its workbook";
const std::string kLock = "Plenko's lock file";
const std::string kRecovery = "a recovery file of Plenko";

// A throwaway folder tree for one test. It holds a workbook and files of each kind the program
// makes beside it, plus the OwnFiles list gathered from every family.
struct Tree {
    // Naming the root after the process id keeps test processes running at the same time out of
    // each other's trees.
    fs::path root = fs::temp_directory_path() / ("plenko_own_" + std::to_string(::getpid()));
    fs::path data = root / "data", run = root / "run", state = root / "state", out = root / "out";
    fs::path workbook = data / "workbook.automerge";
    // The families that every case checks a path against.
    OwnFiles own;

    Tree() {
        // Clears anything left by an earlier process that had the same id, so every run starts
        // from a known tree.
        fs::remove_all(root);
        for (const auto &d : {data, run, state, out})
            fs::create_directories(d);
        // The workbook needs content and a real inode, because later cases reach it through hard
        // links and compare it with copies.
        std::ofstream(workbook) << "workbook";
        std::ofstream(data / ".workbook.automerge.lock");
        // The same arguments are used again in the cases, so they produce this exact name again
        // and refer to this file.
        std::ofstream(data / save_temp_name(7, 3, 0x0123456789abcdefu)) << "saving";
        // A kept-aside name made by another program's copy. The cases use it to check that the
        // replaced family is matched by shape, whoever wrote the file.
        std::ofstream(data / "workbook.automerge.replaced-20260101-000000") << "another program's";
        std::ofstream(state / "workbook.automerge.recovered-20260101-000000") << "recovered";
        // The workbook's own family comes first, and the loop below appends the others.
        own = workbook_own_files(workbook);
        // The "gone" folder is never created, so the family of a workbook there has to be worked
        // out from names alone.
        for (auto more : {runtime_lock_own_files(run, workbook), recovery_own_files({state}),
                          workbook_own_files(root / "gone" / "workbook.automerge")})
            own.insert(own.end(), more.begin(), more.end());
        // The lock is created only after the families were gathered, so the cases that find it,
        // and the hard link to it, need no file when own is built.
        std::ofstream(run / runtime_lock_name());
    }
    // Removes the whole tree, including the out folder that the first test makes its working
    // folder.
    ~Tree() { fs::remove_all(root); }
    // The lock's name in the runtime folder, as the family's prefix gives it.
    std::string runtime_lock_name() const { return runtime_lock_own_files(run, workbook)[0].name + "lock"; }
};

// Each case names a file by some route: the plain path, dot segments, hard and symbolic links, a
// relative path, or a name not yet on disk. Each case expects the family's answer, or nullopt for
// files that are not the program's.
TEST(OwnFiles, PathsNamingTheProgramsFilesAreKnownByFileAndByName) {
    Tree t;
    // A hard link shares the workbook's inode under another name and folder, so only the file's
    // identity can match it.
    fs::create_hard_link(t.workbook, t.out / "hard.csv");
    fs::create_symlink(t.workbook, t.out / "sym.csv");
    fs::create_symlink(t.out / "sym.csv", t.out / "sym-of-sym.csv");
    // Points at a name that does not exist. Only the link target's name can place this path in the
    // ".workbook.automerge." family.
    fs::create_symlink(t.data / ".workbook.automerge.tmp-new", t.out / "dangling.csv");
    // A symbolic link to the whole data folder, so a path through it reaches the workbook without
    // naming the data folder.
    fs::create_directory_symlink(t.data, t.root / "data-link");
    fs::create_hard_link(t.run / t.runtime_lock_name(), t.out / "lock.csv");
    fs::create_hard_link(t.state / "workbook.automerge.recovered-20260101-000000", t.out / "rec.csv");
    // A copy has its own inode. The case below expects it not to count even though its bytes equal
    // the workbook's.
    fs::copy_file(t.workbook, t.out / "copy.csv");
    // A link to a plain file that is never created, so it is dangling and leads outside every
    // family.
    fs::create_symlink(t.out / "plain2.csv", t.out / "sym-out.csv");
    fs::create_hard_link(t.data / "workbook.automerge.replaced-20260101-000000", t.out / "kept.csv");
    fs::create_symlink(t.data / save_temp_name(7, 3, 0x0123456789abcdefu), t.out / "sym-tmp.csv");
    // A copy of a kept file, expected not to count, unlike the hard link made just above.
    fs::copy_file(t.data / "workbook.automerge.replaced-20260101-000000", t.out / "kept-copy.csv");
    // Stamped names built from this moment do not exist on disk, so those cases test the name
    // shapes only.
    const auto when = std::chrono::system_clock::now();
    const fs::path cwd = fs::current_path();
    // The relative "hard.csv" case is resolved against the working folder, so this switch makes it
    // name the hard link in out.
    fs::current_path(t.out);

    // A nullopt in the second field means the path must not be recognised as the program's.
    const struct {
        fs::path path;
        std::optional<std::string> what;
    } cases[] = {
        {t.workbook, kWorkbook},
        {t.data / "." / ".." / "data" / "workbook.automerge", kWorkbook},
        {t.out / "hard.csv", kWorkbook},
        {t.out / "sym.csv", kWorkbook},
        {t.out / "sym-of-sym.csv", kWorkbook},
        {"hard.csv", kWorkbook}, // relative to the working folder
        {t.root / "data-link" / "workbook.automerge", kWorkbook},
        {t.data / ".workbook.automerge.lock", kBeside},
        {t.data / ".workbook.automerge.raise", kBeside}, // not there
        {t.out / "dangling.csv", kBeside},               // to a save's temporary name
        {t.run / t.runtime_lock_name(), kLock},
        {t.out / "lock.csv", kLock},
        {t.state / "workbook.automerge.recovered-20990101-000000", kRecovery}, // not there yet
        {t.out / "rec.csv", kRecovery},
        {t.root / "gone" / "x" / ".." / "workbook.automerge", kWorkbook}, // its folder is gone
        // A save's temporary files and the files kept aside, there or not yet:
        {t.data / save_temp_name(7, 3, 0x0123456789abcdefu), kBeside},
        {t.data / save_temp_name(4000000000u, 18446744073709551615u, 18446744073709551615u), kBeside},
        {t.out / "sym-tmp.csv", kBeside},
        {t.data / "workbook.automerge.replaced-20260101-000000", kBeside},
        {t.out / "kept.csv", kBeside},
        {t.data / stamped_name(t.workbook, kReplacedLabel, when, 0), kBeside},
        {t.data / stamped_name(t.workbook, kReplacedLabel, when, 12), kBeside},
        {t.data / kept_aside_name(t.workbook, when, 0), kBeside},
        {t.data / kept_aside_name(t.workbook, when, 3), kBeside},
        {t.root / "gone" / save_temp_name(1, 2, 0), kBeside},
        {t.root / "gone" / kept_aside_name(t.workbook, when, 0), kBeside},
        // Not the program's:
        {t.out / "plain.csv", std::nullopt},
        {t.out / "copy.csv", std::nullopt},
        {t.out / "sym-out.csv", std::nullopt},
        {t.data / "workbook.automerge.csv", std::nullopt},
        {t.data / "other.automerge", std::nullopt},
        {t.state / "notes.csv", std::nullopt},
        {t.run / "plenko-other.lock", std::nullopt},
        {t.root / "gone" / "other.csv", std::nullopt},
        {t.out / "kept-copy.csv", std::nullopt},
        {t.out / save_temp_name(7, 3, 0x0123456789abcdefu),
         std::nullopt}, // the names count only beside the workbook
        {t.out / "workbook.automerge.replaced-20260101-000000", std::nullopt},
        {t.state / kept_aside_name(t.workbook, when, 0), std::nullopt},
        {t.data / "workbook.automerge.replaced.csv", std::nullopt},
        {t.data / "workbook.automerge.replaced-20260101-000000.csv", std::nullopt},
        {t.data / "workbook.automerge.replaced-20260101-000000-", std::nullopt},
        {t.data / "workbook.automerge.replaced-20260101-000000-2.csv", std::nullopt},
        {t.data / "workbook.automerge.replaced-2026", std::nullopt},
        {t.data / "workbook.automerge.replaced-20260101", std::nullopt},
        {t.data / "workbook.automerge.replaced-2026010-0000000", std::nullopt},
        {t.data / "workbook.automerge.moved-20260101-000000", std::nullopt},
        {t.data / "workbook.automerge.unreadable", std::nullopt},
        {t.data / "other.automerge.replaced-20260101-000000", std::nullopt},
        {t.data / "my-workbook.automerge-1-2.tmp", std::nullopt},
        {t.data / ".my-workbook.automerge-1-2.tmp", std::nullopt},
        {t.data / ".workbook.automerge-1-2.csv", std::nullopt},
        {t.data / ".workbook.automerge-x-2.tmp", std::nullopt},
        {t.data / ".workbook.automerge-1-.tmp", std::nullopt},
        {t.data / ".workbook.automerge-1.tmp", std::nullopt},
        {t.data / ".workbook.automerge.tmp.csv.x", kBeside}, // the ".workbook.automerge." family
        {t.data / "workbook.automerge-1-2.tmp", std::nullopt},
        // The shape of earlier versions' temporary names is still theirs; a random part is 16 lowercase
        // hexadecimal digits.
        {t.data / ".workbook.automerge-7-3.tmp", kBeside},
        {t.data / ".workbook.automerge-7-3-0123456789abcde.tmp", std::nullopt},
        {t.data / ".workbook.automerge-7-3-0123456789abcdef0.tmp", std::nullopt},
        {t.data / ".workbook.automerge-7-3-0123456789ABCDEF.tmp", std::nullopt},
        {t.data / ".workbook.automerge-7-3-0123456789abcdeg.tmp", std::nullopt},
        {t.data / ".workbook.automerge-7-3-.tmp", std::nullopt},
    };
    // The path is streamed into the failure message, so a failing case shows which route was
    // checked.
    for (const auto &c : cases)
        EXPECT_EQ(own_file_named(c.path, t.own), c.what) << c.path;
    // Tree's destructor deletes out. Without this step the process would be left working in a
    // folder that has been removed.
    fs::current_path(cwd);
}

// A workbook path that is a symbolic link is saved beside the file it leads to: the names the
// program makes there are its own too, by the link's name and by the file's.
TEST(OwnFiles, BesideTheFileAWorkbookLinkLeadsTo) {
    Tree t;
    // linked is the path the program is given, and sync is the folder its link leads to.
    const fs::path sync = t.root / "sync", linked = t.root / "linked" / "workbook.automerge";
    fs::create_directories(sync);
    fs::create_directories(linked.parent_path());
    // The link dangles: book.automerge does not exist until the write below.
    fs::create_symlink(sync / "book.automerge", linked); // dangling: the first save writes through
    // The family is built while the target is missing. Names beside the target must still come
    // from the link's target path.
    const OwnFiles own = workbook_own_files(linked);
    // Used to build stamped names that exist nowhere, as in the first test.
    const auto when = std::chrono::system_clock::now();

    const struct {
        fs::path path;
        std::optional<std::string> what;
    } cases[] = {
        {linked, kWorkbook},
        {sync / "book.automerge", kWorkbook},
        {sync / save_temp_name(7, 3, 0x0123456789abcdefu), kBeside},
        {sync / ".book.automerge-7-3.tmp", kBeside},
        {sync / stamped_name(linked, kReplacedLabel, when, 0), kBeside},
        {sync / stamped_name(sync / "book.automerge", kReplacedLabel, when, 1), kBeside},
        {linked.parent_path() / save_temp_name(7, 3, 0x0123456789abcdefu), kBeside},
        {sync / "notes.csv", std::nullopt},
        {sync / "book.automerge.csv", std::nullopt},
        {t.data / "book.automerge.replaced-20260101-000000", std::nullopt},
    };
    // The path is streamed into the failure message, as in the first test.
    for (const auto &c : cases)
        EXPECT_EQ(own_file_named(c.path, own), c.what) << c.path;

    // Writing through the final path creates the target file, giving it an inode that a hard link
    // can share.
    std::ofstream(sync / "book.automerge") << "saved";
    fs::create_hard_link(sync / "book.automerge", t.out / "hard.csv");
    // The hard link can only match once the target file exists, because it shares no name with the
    // workbook.
    EXPECT_EQ(own_file_named(t.out / "hard.csv", own), kWorkbook);
}

// A recovery file written by write_recovery_file must fall in the family of the same folder list
// it was written to.
TEST(OwnFiles, RecoveryFilesAreKnownAsTheyAreWritten) {
    Tree t;
    const std::uint8_t bytes[] = {1, 2, 3};
    // The fresh folder was not made by Tree. The ASSERT below requires the write to succeed there.
    auto written = write_recovery_file(bytes, {t.root / "fresh"}, std::chrono::system_clock::now());
    // On failure, the error text carried by the expected is printed.
    ASSERT_TRUE(written) << written.error();
    // The family is built after the write from the same folder list, so the written file's name
    // must match it.
    EXPECT_EQ(own_file_named(*written, recovery_own_files({t.root / "fresh"})), kRecovery);
}

} // namespace
} // namespace plenko::persist
