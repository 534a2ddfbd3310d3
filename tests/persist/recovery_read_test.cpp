// Reading saved documents back on a worker: what stands at the path is never waited on, only
// regular files within the size limit are read, and the recovery files come to the interface
// thread through the read's channel, or a reason why they cannot.
#include "src/persist/recovery_read.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"
#include "src/persist/document_file.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::persist {
namespace {

using testing::DataHome;
using testing::spit;
namespace fs = std::filesystem;

// A plain file is read first so that the refusals below come from the kind of path and not from
// the folder; the second argument decides whether a symbolic link is read through.
TEST(DocumentFile, OnlyARegularFileWithinTheLimitIsRead) {
    DataHome home;
    const fs::path folder = home.recovery_dir();
    spit(folder / "plain", "bytes");
    auto plain = read_document_file(folder / "plain", false);
    ASSERT_TRUE(plain.has_value()) << plain.error().text;
    EXPECT_EQ(std::string(plain->bytes.begin(), plain->bytes.end()), "bytes");

    // A FIFO with no writer: refused at once instead of waiting for one.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // The link points at the readable "plain" file, so when links are not followed, its being a
    // link is its only fault; the last check reads it again with following on and succeeds.
    fs::create_symlink(folder / "plain", folder / "link");
    fs::create_directories(folder / "folder");
    spit(folder / "big", "");
    // The file is made one byte longer than the limit without writing its contents, so the size
    // check, and not a read, is what must refuse it.
    fs::resize_file(folder / "big", kMaxDocumentFileBytes + 1); // sparse: takes no room
    struct Case {
        const char *name;
        bool follow_link;
        int error;
        std::string text;
    };
    // The FIFO and oversize cases carry texts of the reader's own, since their errno messages
    // would differ; the directory, link and missing cases carry the system's usual message for
    // their errno.
    const std::vector<Case> cases = {
        {"fifo", true, EINVAL, "it is not a regular file"},
        {"folder", true, EISDIR, "Is a directory"},
        {"link", false, ELOOP, "Too many levels of symbolic links"},
        {"big", true, EFBIG, "the file is larger than 1024 MiB"},
        {"missing", true, ENOENT, "No such file or directory"},
    };
    // "missing" is never created, so this loop also reaches the ENOENT case.
    for (const auto &c : cases) {
        auto read = read_document_file(folder / c.name, c.follow_link);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().error, c.error) << c.name;
        EXPECT_EQ(read.error().text, c.text) << c.name;
    }
    EXPECT_TRUE(read_document_file(folder / "link", true).has_value());
}

// The files of one workbook history come merged into one document, in the order found; one that
// cannot be read or decoded comes with the reason.
TEST(RecoveryRead, FilesComeMergedPerHistoryOrWithTheReasonTheyCannot) {
    // Both folders are searched: the damaged file and the FIFO go in state, and the documents go
    // in cache.
    DataHome home;
    const fs::path state = home.root / "state";
    const fs::path cache = home.root / "cache";
    crdt::Document doc;
    doc::write_cell_raw(doc, doc::append_sheet_named(doc, "Sheet1"), 0, 0, "kept");
    // "later" is forked from doc, so the two share a history and should merge; "other" starts a
    // history of its own.
    crdt::Document later = doc.fork();
    doc::write_cell_raw(later, 0, 0, 1, "later");
    crdt::Document other;
    doc::write_cell_raw(other, doc::append_sheet_named(other, "Elsewhere"), 0, 0, "other");
    // This document is given no sheet through the workbook helpers, so nothing ties it to a
    // history; it is written twice to show that even two such files stay apart.
    crdt::Document no_workbook;
    testing::put_text(no_workbook, "A1", "loose");
    auto write = [](const fs::path &path, crdt::Document &d) {
        const crdt::Bytes bytes = d.save();
        spit(path, std::string(bytes.begin(), bytes.end()));
    };
    // The names differ only by their stamp, and the histories are expected in this order, with
    // 000000 and 000200 forming the first one.
    write(cache / "workbook.automerge.recovered-20250101-000000", doc);
    write(cache / "workbook.automerge.recovered-20250101-000100", other);
    write(cache / "workbook.automerge.recovered-20250101-000200", later);
    write(cache / "workbook.automerge.recovered-20250101-000300", no_workbook);
    write(cache / "workbook.automerge.recovered-20250101-000400", no_workbook);
    spit(state / "workbook.automerge.recovered-20250102-000000", "not a document");
    ASSERT_EQ(::mkfifo((state / "workbook.automerge.recovered-20250103-000000").c_str(), 0600), 0);

    // The job is run directly on this thread, so its single answer is already waiting when
    // try_recv is called.
    auto [tx, rx] = orvu_ui::channel::bounded<RecoveredWork>();
    run_recovery_job(RecoveryJob{std::move(tx), {state, cache}});
    auto got = rx.try_recv();
    ASSERT_TRUE(got.value.has_value());
    RecoveredWork &work = *got.value;
    ASSERT_EQ(work.unusable.size(), 1u); // the FIFO is no recovery file
    EXPECT_EQ(work.unusable[0].path, state / "workbook.automerge.recovered-20250102-000000");
    EXPECT_FALSE(work.unusable[0].why.empty());

    // This collects a history's file names in order and checks that each file came with a
    // modification time.
    const auto paths = [](const RecoveredHistory &h) {
        std::vector<std::string> names;
        for (const auto &f : h.files) {
            names.push_back(f.path.filename().string());
            EXPECT_TRUE(f.modified.has_value()) << f.path;
        }
        return names;
    };
    // Files without a workbook are never put together: nothing says they share a history.
    ASSERT_EQ(work.histories.size(), 4u);
    EXPECT_EQ(paths(work.histories[0]),
              (std::vector<std::string>{"workbook.automerge.recovered-20250101-000000",
                                        "workbook.automerge.recovered-20250101-000200"}));
    // Both cells being present shows that the two files were merged, not that one of them was
    // picked.
    EXPECT_EQ(doc::read_cell_raw(work.histories[0].document, 0, 0, 0), "kept");
    EXPECT_EQ(doc::read_cell_raw(work.histories[0].document, 0, 0, 1), "later");
    EXPECT_EQ(paths(work.histories[1]),
              std::vector<std::string>{"workbook.automerge.recovered-20250101-000100"});
    EXPECT_EQ(doc::read_sheet_names(work.histories[1].document), std::vector<std::string>{"Elsewhere"});
    // Indices 2 and 3 are the two no_workbook files, each a history of its own with no workbook
    // value.
    for (std::size_t i : {2u, 3u}) {
        EXPECT_FALSE(work.histories[i].workbook.has_value());
        EXPECT_EQ(testing::text_at(work.histories[i].document, "A1"), "loose");
    }
    EXPECT_EQ(paths(work.histories[3]),
              std::vector<std::string>{"workbook.automerge.recovered-20250101-000400"});
}

// The thread starter is passed in, so the test can refuse the thread, or keep the worker's
// function to run later or to drop.
TEST(RecoveryRead, AReadThatCannotStartOrAnswerSaysSo) {
    RecoveryRead refused;
    start_recovery_read(refused,
                        [](std::string, std::function<void()>) -> std::expected<void, std::string> {
                            return std::unexpected("no threads");
                        },
                        {});
    // A start that is refused finishes the read at once, with the starter's reason after a fixed
    // prefix.
    EXPECT_TRUE(refused.done());
    EXPECT_EQ(refused.failed, "could not start the recovery file reader: no threads");

    RecoveryRead dropped;
    std::function<void()> work;
    auto park = [&](std::string name, std::function<void()> w) -> std::expected<void, std::string> {
        EXPECT_EQ(name, kRecoveryThreadName);
        work = std::move(w);
        return {};
    };
    start_recovery_read(dropped, park, {});
    // While the worker has not run, polling finds no answer and the read stays open.
    poll_recovery_read(dropped);
    EXPECT_FALSE(dropped.done());
    // The parked function is taken out so that the repeated start can be seen to start nothing.
    std::function<void()> first = std::exchange(work, nullptr);
    start_recovery_read(dropped, park, {}); // once per run
    EXPECT_FALSE(work);
    // Destroying the only copy of the unrun function ends the worker without an answer, and the
    // next poll reports that instead of waiting on.
    first = nullptr; // the worker goes without sending
    poll_recovery_read(dropped);
    EXPECT_EQ(dropped.failed, "the recovery file reader ended without an answer");
    EXPECT_FALSE(dropped.work.has_value());

    RecoveryRead answered;
    start_recovery_read(answered, park, {});
    // The parked work runs here on the test thread; given no folders, it answers with no histories
    // and no unusable files.
    work();
    poll_recovery_read(answered);
    ASSERT_TRUE(answered.work.has_value());
    EXPECT_TRUE(answered.work->histories.empty());
    EXPECT_TRUE(answered.work->unusable.empty());
}

} // namespace
} // namespace plenko::persist
