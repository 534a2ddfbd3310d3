// A symbolic link at the workbook path is followed only into nothing or a workbook. Whatever else it
// names (a device, a FIFO, a socket, a folder, another program's file of any size, one that cannot
// be read) is never moved, replaced or read past its first bytes: the link itself goes aside, a
// link still, and the workbook is written at the path. The same at the load.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "src/persist/link_target.hpp"
#include "src/persist/load_worker.hpp"
#include "tests/persist/save_job_util.hpp"

namespace plenko::persist {
namespace {

using namespace testing;

// The bytes this process has read (read(2) and its kin, every thread), from the kernel's count.
std::uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// What a file is, as far as a look without reading tells: kind, identity, device numbers, size,
// modification time, permission bits and owner.
struct Shape {
    struct stat st {};
    bool operator==(const Shape &o) const {
        return st.st_mode == o.st.st_mode && st.st_ino == o.st.st_ino && st.st_dev == o.st.st_dev &&
               st.st_rdev == o.st.st_rdev && st.st_size == o.st.st_size &&
               st.st_mtim.tv_sec == o.st.st_mtim.tv_sec && st.st_mtim.tv_nsec == o.st.st_mtim.tv_nsec &&
               st.st_uid == o.st.st_uid && st.st_gid == o.st.st_gid;
    }
};
Shape shape_of(const fs::path &path) {
    Shape s;
    EXPECT_EQ(::lstat(path.c_str(), &s.st), 0) << path;
    return s;
}

// What the workbook path's link names in a case, made in `dir`; none when this machine cannot make
// it (the case is skipped).
struct Named {
    const char *name;
    const char *what; // as the messages say it
    std::function<std::optional<fs::path>(const fs::path &dir)> make;
    // The load's error text when it is not "the workbook path is a symbolic link to {target}, {what}"
    // (a file that begins as a document is read and decoded).
    std::optional<std::string> load_error_prefix{};
};

std::vector<Named> not_workbooks() {
    return {
        {"a device", "a device",
         [](const fs::path &dir) -> std::optional<fs::path> {
             // As root a node of the null device of the test's own, so that a fault could break nothing
             // of the system's; others cannot rename the system's.
             if (::geteuid() != 0) return fs::path("/dev/null");
             const fs::path node = dir / "null";
             if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) return std::nullopt;
             return node;
         }},
        {"a FIFO", "a FIFO",
         [](const fs::path &dir) -> std::optional<fs::path> {
             // Opened for reading without a writer, it would hold a save or a load for good.
             if (::mkfifo((dir / "fifo").c_str(), 0644) != 0) return std::nullopt;
             return dir / "fifo";
         }},
        {"a socket", "a socket",
         [](const fs::path &dir) -> std::optional<fs::path> {
             const fs::path path = dir / "socket";
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             if (path.string().size() >= sizeof addr.sun_path) return std::nullopt;
             std::strcpy(addr.sun_path, path.c_str());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
             if (fd >= 0) ::close(fd);
             if (!bound) return std::nullopt;
             return path;
         }},
        {"a folder", "a folder",
         [](const fs::path &dir) -> std::optional<fs::path> {
             spit(dir / "folder" / "inside.txt", "inside");
             return dir / "folder";
         }},
        {"a text file", "a file that is not a workbook",
         [](const fs::path &dir) -> std::optional<fs::path> {
             spit(dir / "notes.txt", "my notes\n");
             return dir / "notes.txt";
         }},
        {"a 1000 MiB file", "a file that is not a workbook",
         [](const fs::path &dir) -> std::optional<fs::path> {
             spit(dir / "big.img", "");
             fs::resize_file(dir / "big.img", std::uintmax_t{1000} << 20);
             return dir / "big.img";
         }},
        {"a file over the read limit", "a file larger than the 1024 MiB Plenko can open",
         [](const fs::path &dir) -> std::optional<fs::path> {
             spit(dir / "huge.img", "");
             fs::resize_file(dir / "huge.img", std::uintmax_t{1536} << 20);
             return dir / "huge.img";
         }},
        {"a file that begins as a document but is none", "a file that is not a workbook",
         [](const fs::path &dir) -> std::optional<fs::path> {
             spit(dir / "broken.automerge", std::string("\x85\x6f\x4a\x83 and then nothing of one", 28));
             return dir / "broken.automerge";
         },
         "could not decode saved workbook: "},
    };
}

enum class When {
    Running,      // put over the file Plenko saved while it runs, then a cell typed
    RunningQuiet, // the same, nothing typed: the idle watch's check
    AtFirstSave,  // there before the first save of a new workbook
};

TEST(WorkbookLink, ALinkToAnythingButAWorkbookGoesAsideItself) {
    for (const Named &named : not_workbooks()) {
        for (const When when : {When::Running, When::RunningQuiet, When::AtFirstSave}) {
            SCOPED_TRACE(std::string(named.name) + ", case " + std::to_string(static_cast<int>(when)));
            DataHome home;
            const fs::path elsewhere = home.root / "elsewhere";
            fs::create_directories(elsewhere);
            fs::create_directories(home.dir());
            const auto target = named.make(elsewhere);
            if (!target) {
                std::cout << "skipped here: " << named.name << "\n";
                continue;
            }
            const Shape before = shape_of(*target);
            const bool small_file = S_ISREG(before.st.st_mode) && before.st.st_size < (1 << 20);
            const std::string bytes_before = small_file ? slurp(*target) : "";
            const std::vector<std::string> beside_before = names_in(elsewhere);

            crdt::Document live = workbook_with("ours");
            std::optional<OnDisk> left = OnDisk{};
            if (when != When::AtFirstSave) {
                const Saved first = save_checked(home.workbook(), live, OnDisk{});
                ASSERT_EQ(first.error, std::nullopt);
                left = first.on_disk;
            }
            // Another program puts the link in place.
            fs::create_symlink(*target, home.dir() / "incoming");
            fs::rename(home.dir() / "incoming", home.workbook());
            if (when != When::RunningQuiet) put_text(live, "A2", "new");

            const std::uint64_t read_before = bytes_read();
            const Saved saved = save_checked(home.workbook(), live, left, when == When::RunningQuiet);
            EXPECT_LT(bytes_read() - read_before, std::uint64_t{1} << 20) << "what the link names was read";

            ASSERT_EQ(saved.error, std::nullopt);
            EXPECT_EQ(saved.found, Found::LinkKept);
            ASSERT_TRUE(saved.link_kept.has_value());
            EXPECT_EQ(saved.link_kept->kept_as, kKeptName);
            EXPECT_EQ(saved.link_kept->kept_at, home.dir() / kKeptName);
            EXPECT_EQ(saved.link_kept->target, *target);
            EXPECT_EQ(saved.link_kept->what, named.what);
            // The link, kept as a link beside the path; the workbook a file of its own at the path.
            EXPECT_EQ(fs::read_symlink(home.dir() / kKeptName), *target);
            EXPECT_EQ(names_in(home.dir()), (std::vector<std::string>{"workbook.automerge", kKeptName}));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home.workbook())));
            auto file = load_file(home.workbook());
            ASSERT_TRUE(file.has_value());
            EXPECT_EQ(text_at(*file, "A1"), "ours");
            EXPECT_EQ(text_at(*file, "A2"), when == When::RunningQuiet ? std::nullopt : std::optional("new"));
            // What the link names is as it was, where it was, alone.
            EXPECT_TRUE(shape_of(*target) == before);
            if (small_file) {
                EXPECT_EQ(slurp(*target), bytes_before);
            }
            EXPECT_EQ(names_in(elsewhere), beside_before);
            // The next check finds Plenko's own file there.
            EXPECT_EQ(save_checked(home.workbook(), live, saved.on_disk, true).found, Found::Ours);
        }
    }
}

// A window holding nothing of the user's leaves such a link where it is, as any file put there.
TEST(WorkbookLink, AnEmptyWindowLeavesALinkAlone) {
    DataHome home;
    fs::create_directories(home.dir());
    spit(home.root / "notes.txt", "my notes\n");
    fs::create_symlink(home.root / "notes.txt", home.workbook());
    crdt::Document live = workbook_with("empty");
    auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
    SaveJob job{std::move(tx), home.workbook(), live.fork(), live.heads(), 6, OnDisk{}, false, kept_time()};
    job.leave_foreign = true;
    run_save_job(std::move(job));
    const Saved saved = std::get<Saved>(std::move(*rx.try_recv().value));
    EXPECT_EQ(saved.error, std::nullopt);
    EXPECT_EQ(saved.found, Found::LeftAlone);
    EXPECT_EQ(fs::read_symlink(home.workbook()), home.root / "notes.txt");
    EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});
    EXPECT_EQ(slurp(home.root / "notes.txt"), "my notes\n");
}

// The load reads through a link only into a workbook, and opens nothing else: what the link names is
// told in the error (the saved workbook that cannot be used), read no further than its first bytes.
TEST(WorkbookLink, TheLoadReadsThroughALinkOnlyIntoAWorkbook) {
    auto load_now = [](const fs::path &path) {
        auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
        run_load_job(LoadJob{std::move(tx), path, 1});
        return std::get<Loaded>(std::move(*rx.try_recv().value));
    };
    for (const Named &named : not_workbooks()) {
        SCOPED_TRACE(named.name);
        DataHome home;
        const fs::path elsewhere = home.root / "elsewhere";
        fs::create_directories(elsewhere);
        fs::create_directories(home.dir());
        const auto target = named.make(elsewhere);
        if (!target) continue;
        const Shape before = shape_of(*target);
        fs::create_symlink(*target, home.workbook());
        const std::uint64_t read_before = bytes_read();
        Loaded loaded = load_now(home.workbook());
        EXPECT_LT(bytes_read() - read_before, std::uint64_t{1} << 20);
        ASSERT_TRUE(std::holds_alternative<LoadError>(loaded.result));
        const std::string &text = std::get<LoadError>(loaded.result).text;
        if (named.load_error_prefix)
            EXPECT_TRUE(text.starts_with(*named.load_error_prefix)) << text;
        else
            EXPECT_EQ(text, "could not read saved workbook: the workbook path is a symbolic link to " +
                                target->string() + ", " + named.what);
        EXPECT_TRUE(shape_of(*target) == before);
    }

    // Into nothing in an existing folder, or a workbook: read through as ever.
    DataHome home;
    fs::create_directories(home.dir());
    const fs::path synced = home.root / "synced";
    fs::create_directories(synced);
    fs::create_symlink(synced / "book.automerge", home.workbook());
    EXPECT_TRUE(std::holds_alternative<NothingSaved>(load_now(home.workbook()).result));
    crdt::Document saved = workbook_with("saved");
    spit(synced / "book.automerge", bytes_of(saved));
    Loaded loaded = load_now(home.workbook());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LoadedWorkbook>>(loaded.result));
    EXPECT_EQ(text_at(std::get<std::unique_ptr<LoadedWorkbook>>(loaded.result)->document, "A1"), "saved");
    // An empty file reads as an empty workbook, through a link too.
    spit(synced / "book.automerge", "");
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<LoadedWorkbook>>(load_now(home.workbook()).result));
}

// A link to a file Plenko cannot read (another user's, or its permissions taken away) is no workbook
// to write through: the link goes aside and the file stays as it was.
TEST(WorkbookLink, ALinkToAFileThatCannotBeReadGoesAside) {
    DataHome home;
    const fs::path elsewhere = home.root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(home.dir());
    as_unprivileged(home.root, [&] {
        spit(elsewhere / "secret", "not for Plenko");
        fs::permissions(elsewhere / "secret", fs::perms::none);
        const Shape before = shape_of(elsewhere / "secret");
        crdt::Document live = workbook_with("ours");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        fs::create_symlink(elsewhere / "secret", home.dir() / "incoming");
        fs::rename(home.dir() / "incoming", home.workbook());
        put_text(live, "A2", "new");
        const Saved saved = save_checked(home.workbook(), live, first.on_disk);
        ASSERT_EQ(saved.error, std::nullopt);
        ASSERT_TRUE(saved.link_kept.has_value());
        EXPECT_EQ(saved.link_kept->what, "a file Plenko cannot read (Permission denied)");
        EXPECT_EQ(fs::read_symlink(home.dir() / kKeptName), elsewhere / "secret");
        EXPECT_EQ(text_at(*load_file(home.workbook()), "A2"), "new");
        EXPECT_TRUE(shape_of(elsewhere / "secret") == before);
        EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"secret"});
    });
    fs::permissions(elsewhere / "secret", fs::perms::owner_read);
    EXPECT_EQ(slurp(elsewhere / "secret"), "not for Plenko");
}

// A save through a link that cannot write in the folder of the file the link names says which
// folder, and that the workbook path is a link to it.
TEST(WorkbookLink, AFailureBesideTheLinkedFileNamesItsFolder) {
    DataHome home;
    const fs::path synced = home.root / "synced";
    fs::create_directories(synced);
    fs::create_directories(home.dir());
    fs::create_symlink(synced / "book.automerge", home.workbook());
    as_unprivileged(home.root, [&] {
        crdt::Document live = workbook_with("ours");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        fs::permissions(synced, fs::perms::owner_read | fs::perms::owner_exec);
        put_text(live, "A2", "new");
        const Saved saved = save_checked(home.workbook(), live, first.on_disk);
        fs::permissions(synced, fs::perms::owner_all);
        EXPECT_EQ(saved.error, "the workbook path is a symbolic link to " +
                                   (synced / "book.automerge").string() + ", and Plenko could not write in " +
                                   synced.string() + ": Permission denied");
        EXPECT_EQ(text_at(*load_file(synced / "book.automerge"), "A2"), std::nullopt);
        EXPECT_EQ(names_in(synced), std::vector<std::string>{"book.automerge"});
    });
}

} // namespace
} // namespace plenko::persist

namespace plenko::persist {
namespace {

using namespace testing;

// A link to a workbook of another history in a folder Plenko cannot write in: the file can be
// neither merged nor kept aside, and the save fails. The retry that remembers that file (unchanged)
// fails the same way, without a read: the link is a link to a workbook still, not one to a file
// that cannot be read, and it stays where it is.
TEST(WorkbookLink, ALinkedWorkbookRememberedAsUnusableStaysLinked) {
    DataHome home;
    const fs::path synced = home.root / "synced";
    fs::create_directories(synced);
    fs::create_directories(home.dir());
    fs::create_symlink(synced / "book.automerge", home.workbook());
    as_unprivileged(home.root, [&] {
        crdt::Document live = workbook_with("ours");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        crdt::Document other = workbook_with("another history");
        replace_with(synced / "book.automerge", bytes_of(other));
        fs::permissions(synced, fs::perms::owner_read | fs::perms::owner_exec);
        put_text(live, "A2", "new");
        const Saved failed = save_checked(home.workbook(), live, first.on_disk);
        ASSERT_TRUE(failed.error.has_value());
        ASSERT_TRUE(failed.unusable.has_value());

        auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
        SaveJob job{std::move(tx), home.workbook(), live.fork(), live.heads(), 6,
                    first.on_disk, false,           kept_time()};
        job.unusable = failed.unusable;
        run_save_job(std::move(job));
        const Saved again = std::get<Saved>(std::move(*rx.try_recv().value));
        fs::permissions(synced, fs::perms::owner_all);
        EXPECT_EQ(again.error, failed.error);
        EXPECT_FALSE(again.link_kept.has_value());
        EXPECT_EQ(fs::read_symlink(home.workbook()), synced / "book.automerge");
        EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});
        EXPECT_EQ(text_at(*load_file(synced / "book.automerge"), "A1"), "another history");
    });
}

} // namespace
} // namespace plenko::persist
