#include "src/persist/settled_read.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "tests/persist/save_job_util.hpp"

namespace plenko::persist {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Time that passes only when the read waits; `at_pause` plays the other program meanwhile.
struct FakeTime {
    std::chrono::steady_clock::time_point steady{};
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
    int pauses = 0;
    std::function<void()> at_pause;

    Settling settling() {
        Settling s;
        s.now = [this] { return steady; };
        s.wall = [this] { return wall; };
        s.pause = [this](std::chrono::milliseconds d) {
            steady += d;
            wall += d;
            ++pauses;
            if (at_pause) at_pause();
        };
        return s;
    }
};

// Writes `bytes` over the start of the file in place: the same file, as cp or rsync --inplace
// write it. A moment first, so that the file system's clock has moved on.
void write_in_place(const fs::path &path, const std::string &bytes, bool truncate = false) {
    std::this_thread::sleep_for(20ms);
    const int fd = ::open(path.c_str(), O_WRONLY | (truncate ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string damaged(std::string bytes) {
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    return bytes;
}

// A copy of the workbook with one more cell, as another program writes it.
struct Copy {
    DataHome home;
    crdt::Document live = workbook_with("ours");
    std::string theirs;
    Copy() {
        crdt::Document other = live.fork();
        put_text(other, "B1", "theirs");
        theirs = bytes_of(other);
    }
};

TEST(SettledRead, AFileIsReadOnceItIsWhole) {
    struct Case {
        const char *what;
        std::string at_start; // what the path holds first
        bool far_later;       // the clock long past its change
        std::function<void(const fs::path &, const std::string &)> after_first_read; // the other program
        std::function<void(const fs::path &, const std::string &)> at_first_pause;
        bool decoded; // the copy comes back whole
        bool waited;  // the read waited on the file
    };
    const Case cases[] = {
        {"whole from the start", "theirs", false, {}, {}, true, false},
        {"rewritten in place, same size, while it is read (long after any change)",
         "damaged",
         true,
         [](const fs::path &p, const std::string &t) { write_in_place(p, t); },
         {},
         true,
         true},
        {"half written a moment ago, the rest written while the read waits",
         "half",
         false,
         {},
         [](const fs::path &p, const std::string &t) { write_in_place(p, t); },
         true,
         true},
        {"half written a moment ago, a whole copy renamed in while the read waits",
         "half",
         false,
         {},
         [](const fs::path &p, const std::string &t) { replace_with(p, t); },
         true,
         true},
        {"emptied a moment ago, written while the read waits",
         "",
         false,
         {},
         [](const fs::path &p, const std::string &t) { write_in_place(p, t); },
         true,
         true},
        {"half written long ago: taken as it stands", "half", true, {}, {}, false, false},
        {"half written a moment ago and never finished: taken once it stood still",
         "half",
         false,
         {},
         {},
         false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Copy copy;
        const fs::path path = copy.home.workbook();
        const std::string &t = copy.theirs;
        spit(path, c.at_start == "theirs"    ? t
                   : c.at_start == "damaged" ? damaged(t)
                   : c.at_start == "half"    ? t.substr(0, t.size() / 2)
                                             : std::string());
        FakeTime time;
        if (c.far_later) time.wall += 1h;
        Settling settling = time.settling();
        bool read_once = false;
        if (c.after_first_read)
            settling.after_read = [&] {
                if (!std::exchange(read_once, true)) c.after_first_read(path, t);
            };
        bool paused = false;
        if (c.at_first_pause)
            time.at_pause = [&] {
                if (!std::exchange(paused, true)) c.at_first_pause(path, t);
            };
        ForeignRead read = read_settled(path, settling);
        ASSERT_TRUE(read.file.has_value());
        EXPECT_EQ(read.document.has_value(), c.decoded);
        if (read.document) {
            EXPECT_EQ(text_at(*read.document, "B1"), "theirs");
        }
        EXPECT_EQ(time.pauses > 0, c.waited);
        EXPECT_LE(time.steady - std::chrono::steady_clock::time_point{}, settling.limit);
    }
}

// A file whose first bytes are not a saved document's is told apart by them: the rest is never read.
TEST(SettledRead, AFileThatIsNoDocumentIsNotReadWhole) {
    DataHome home;
    spit(home.workbook(), std::string(4096, '\0'));
    FakeTime time;
    Settling settling = time.settling();
    int reads = 0;
    settling.after_read = [&] { ++reads; };
    const ForeignRead read = read_settled(home.workbook(), settling);
    EXPECT_FALSE(read.file.has_value());
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(time.pauses, 0);
}

// The save's own look: a copy written over the workbook file in place while the save reads it is
// merged, not kept aside; a file that stays unreadable is kept aside; a file found unusable before
// is not read again while it stands unchanged.
TEST(SettledRead, TheSaveMergesACopyWrittenInPlace) {
    Copy copy;
    const fs::path path = copy.home.workbook();
    const Saved first = save_checked(path, copy.live, OnDisk{});
    ASSERT_EQ(first.error, std::nullopt);
    const auto save = [&](Settling settling, std::optional<FileStamp> unusable = std::nullopt) {
        auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
        SaveJob job{std::move(tx), path,  copy.live.fork(), copy.live.heads(), 7,
                    first.on_disk, false, kept_time()};
        job.settling = std::move(settling);
        job.unusable = unusable;
        run_save_job(std::move(job));
        return std::get<Saved>(std::move(*rx.try_recv().value));
    };

    // The same file truncated and rewritten, caught between the two: same size, read while it changes.
    write_in_place(path, damaged(copy.theirs), true);
    FakeTime time;
    time.wall += 1h;
    Settling settling = time.settling();
    bool rewritten = false;
    settling.after_read = [&] {
        if (!std::exchange(rewritten, true)) write_in_place(path, copy.theirs);
    };
    Saved saved = save(settling);
    ASSERT_EQ(saved.error, std::nullopt);
    EXPECT_EQ(saved.found, Found::SameHistory);
    EXPECT_EQ(saved.kept_as, std::nullopt);
    EXPECT_EQ(text_at(*load_file(path), "B1"), "theirs");
    ASSERT_TRUE(saved.merged_in);
    EXPECT_EQ(text_at(*saved.merged_in, "B1"), "theirs");

    // Half a file that is never finished: kept aside once it stood still, with nothing lost.
    const std::string half = copy.theirs.substr(0, copy.theirs.size() / 2);
    write_in_place(path, half, true);
    FakeTime later;
    saved = save(later.settling());
    ASSERT_EQ(saved.error, std::nullopt);
    EXPECT_EQ(saved.found, Found::OtherHistory);
    EXPECT_GT(later.pauses, 0) << "it was waited on first";
    ASSERT_TRUE(saved.kept_as.has_value());
    EXPECT_EQ(slurp(copy.home.dir() / *saved.kept_as), half);

    // Known to be unusable at this very stamp: moved aside without a read.
    spit(path, damaged(copy.theirs));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    FakeTime known;
    Settling counted = known.settling();
    int reads = 0;
    counted.after_read = [&] { ++reads; };
    saved = save(counted, stamp_of(st));
    ASSERT_EQ(saved.error, std::nullopt);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(saved.found, Found::OtherHistory);
}

} // namespace
} // namespace plenko::persist

namespace plenko::persist {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Another program begins to copy the workbook over the file in place just before the save's
// rename: the exchange brings back the half-written file, which the other program goes on writing
// under the kept name. It is read once whole and merged, not kept aside half-written.
TEST(SettledRead, AFileBroughtBackWhileWrittenInPlaceIsMergedWhole) {
    Copy copy;
    const fs::path path = copy.home.workbook();
    const Saved first = save_checked(path, copy.live, OnDisk{});
    ASSERT_EQ(first.error, std::nullopt);
    put_text(copy.live, "A2", "new");
    int fd = -1;
    FakeTime time;
    time.at_pause = [&] {
        if (fd < 0) return;
        ASSERT_EQ(::pwrite(fd, copy.theirs.data(), copy.theirs.size(), 0),
                  static_cast<ssize_t>(copy.theirs.size()));
        ::close(std::exchange(fd, -1));
    };
    auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
    SaveJob job{std::move(tx), path,  copy.live.fork(), copy.live.heads(), 7,
                first.on_disk, false, kept_time()};
    job.settling = time.settling();
    bool started = false;
    job.before_commit = [&] {
        if (std::exchange(started, true)) return;
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const std::string half = copy.theirs.substr(0, copy.theirs.size() / 2);
        ASSERT_EQ(::write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    };
    run_save_job(std::move(job));
    if (fd >= 0) ::close(fd);
    const Saved saved = std::get<Saved>(std::move(*rx.try_recv().value));
    ASSERT_EQ(saved.error, std::nullopt);
    EXPECT_EQ(saved.found, Found::SameHistory);
    EXPECT_EQ(saved.kept_as, std::nullopt);
    ASSERT_TRUE(saved.merged_in);
    EXPECT_EQ(text_at(*saved.merged_in, "B1"), "theirs");
    auto there = load_file(path);
    ASSERT_TRUE(there.has_value());
    EXPECT_EQ(text_at(*there, "B1"), "theirs");
    EXPECT_EQ(text_at(*there, "A2"), "new");
    EXPECT_EQ(names_in(copy.home.dir()), std::vector<std::string>{"workbook.automerge"});
}

} // namespace
} // namespace plenko::persist
