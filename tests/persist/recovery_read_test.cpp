// Reading saved documents back on a worker: what stands at the path is never waited on, only
// regular files within the size limit are read, and the recovery files come to the interface
// thread through the read's channel, or a reason why they cannot.
#include "src/persist/recovery_read.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "src/persist/document_file.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::persist {
namespace {

using testing::DataHome;
using testing::spit;
namespace fs = std::filesystem;

TEST(DocumentFile, OnlyARegularFileWithinTheLimitIsRead) {
    DataHome home;
    const fs::path folder = home.recovery_dir();
    spit(folder / "plain", "bytes");
    auto plain = read_document_file(folder / "plain", false);
    ASSERT_TRUE(plain.has_value()) << plain.error().text;
    EXPECT_EQ(std::string(plain->bytes.begin(), plain->bytes.end()), "bytes");

    // A FIFO with no writer: refused at once instead of waiting for one.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_symlink(folder / "plain", folder / "link");
    fs::create_directories(folder / "folder");
    spit(folder / "big", "");
    fs::resize_file(folder / "big", kMaxDocumentFileBytes + 1); // sparse: takes no room
    struct Case {
        const char *name;
        bool follow_link;
        int error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"fifo", true, EINVAL, "it is not a regular file"},
        {"folder", true, EISDIR, "Is a directory"},
        {"link", false, ELOOP, "Too many levels of symbolic links"},
        {"big", true, EFBIG, "the file is larger than 1024 MiB"},
        {"missing", true, ENOENT, "No such file or directory"},
    };
    for (const auto &c : cases) {
        auto read = read_document_file(folder / c.name, c.follow_link);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().error, c.error) << c.name;
        EXPECT_EQ(read.error().text, c.text) << c.name;
    }
    EXPECT_TRUE(read_document_file(folder / "link", true).has_value());
}

TEST(RecoveryRead, FilesComeDecodedOrWithTheReasonTheyCannot) {
    DataHome home;
    const fs::path state = home.root / "state";
    const fs::path cache = home.root / "cache";
    crdt::Document doc;
    testing::put_text(doc, "A1", "kept");
    const crdt::Bytes bytes = doc.save();
    spit(cache / "workbook.automerge.recovered-20250101-000000", std::string(bytes.begin(), bytes.end()));
    spit(state / "workbook.automerge.recovered-20250102-000000", "not a document");
    ASSERT_EQ(::mkfifo((state / "workbook.automerge.recovered-20250103-000000").c_str(), 0600), 0);

    auto [tx, rx] = orvu_ui::channel::bounded<RecoveredFiles>();
    run_recovery_job(RecoveryJob{std::move(tx), {state, cache}});
    auto got = rx.try_recv();
    ASSERT_TRUE(got.value.has_value());
    RecoveredFiles &files = *got.value;
    ASSERT_EQ(files.size(), 2u); // the FIFO is no recovery file
    EXPECT_EQ(files[0].path, state / "workbook.automerge.recovered-20250102-000000");
    EXPECT_FALSE(files[0].document.has_value());
    EXPECT_EQ(files[1].path, cache / "workbook.automerge.recovered-20250101-000000");
    ASSERT_TRUE(files[1].document.has_value()) << files[1].document.error();
    EXPECT_EQ(testing::text_at(*files[1].document, "A1"), "kept");
    EXPECT_TRUE(files[1].modified.has_value());
}

TEST(RecoveryRead, AReadThatCannotStartOrAnswerSaysSo) {
    RecoveryRead refused;
    start_recovery_read(refused,
                        [](std::string, std::function<void()>) -> std::expected<void, std::string> {
                            return std::unexpected("no threads");
                        },
                        {});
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
    poll_recovery_read(dropped);
    EXPECT_FALSE(dropped.done());
    std::function<void()> first = std::exchange(work, nullptr);
    start_recovery_read(dropped, park, {}); // once per run
    EXPECT_FALSE(work);
    first = nullptr; // the worker goes without sending
    poll_recovery_read(dropped);
    EXPECT_EQ(dropped.failed, "the recovery file reader ended without an answer");
    EXPECT_FALSE(dropped.files.has_value());

    RecoveryRead answered;
    start_recovery_read(answered, park, {});
    work();
    poll_recovery_read(answered);
    ASSERT_TRUE(answered.files.has_value());
    EXPECT_TRUE(answered.files->empty());
}

} // namespace
} // namespace plenko::persist
