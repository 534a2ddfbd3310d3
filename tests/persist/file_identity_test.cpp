#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/persist/keep_aside.hpp"
#include "src/persist/load_worker.hpp"
#include "tests/persist/save_job_util.hpp"

namespace plenko::persist {
namespace {

using namespace testing;

// Sets the file's modification time `seconds` ahead of what it was (back when negative).
void shift_mtime(const fs::path &path, long seconds) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A copy of the file renamed over it, its times kept (cp -p, rsync -t).
void copy_over_keeping_times(const fs::path &path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const fs::path copy = path.string() + ".copy";
    spit(copy, slurp(path));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    fs::rename(copy, path);
}

// The same size and modification time, other bytes: rewritten in place and the time put back.
void rewrite_keeping_size_and_time(const fs::path &path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::string bytes = slurp(path);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    {
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file whose bytes are what Plenko left is still its own, whatever its stamp says: no message,
// nothing merged, nothing kept, nothing written at a check. Other bytes under the old size and
// modification time are another program's.
TEST(FileIdentity, TheBytesPlenkoLeftAreItsOwn) {
    struct Case {
        const char *what;
        std::function<void(const fs::path &)> meddle;
        bool ours;
    };
    const std::vector<Case> cases = {
        {"touched", [](const fs::path &p) { shift_mtime(p, 100); }, true},
        {"copied over itself with its times", copy_over_keeping_times, true},
        {"mode changed",
         [](const fs::path &p) { fs::permissions(p, fs::perms::owner_read, fs::perm_options::remove); },
         true},
        {"linked by a backup tool", [](const fs::path &p) { fs::create_hard_link(p, p.string() + ".bak"); },
         true},
        {"rewritten, size and time kept", rewrite_keeping_size_and_time, false},
    };
    for (const bool from_load : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (from_load ? ", as loaded" : ", as saved"));
            DataHome home;
            crdt::Document live = workbook_with("ours");
            const Saved first = save_checked(home.workbook(), live, OnDisk{});
            ASSERT_EQ(first.error, std::nullopt);
            std::optional<OnDisk> left = first.on_disk;
            if (from_load) {
                auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
                run_load_job(LoadJob{std::move(tx), home.workbook(), 1});
                Loaded result = std::get<Loaded>(std::move(*rx.try_recv().value));
                auto &loaded = std::get<std::unique_ptr<LoadedWorkbook>>(result.result);
                left = OnDisk{loaded->stamp, loaded->digest};
            }
            c.meddle(home.workbook());
            struct stat meddled {};
            ASSERT_EQ(::stat(home.workbook().c_str(), &meddled), 0);

            const Saved check = save_checked(home.workbook(), live, left, true);
            ASSERT_EQ(check.error, std::nullopt);
            if (c.ours) {
                EXPECT_EQ(check.found, Found::Ours);
                ASSERT_TRUE(check.on_disk && check.on_disk->file);
                EXPECT_EQ(*check.on_disk->file, stamp_of(meddled))
                    << "the new stamp is taken, nothing written";
                EXPECT_EQ(check.on_disk->digest, left->digest);
                put_text(live, "A2", "new");
                const Saved saved = save_checked(home.workbook(), live, left);
                ASSERT_EQ(saved.error, std::nullopt);
                EXPECT_EQ(saved.found, Found::Ours);
                EXPECT_EQ(saved.merged_in, nullptr);
                EXPECT_EQ(saved.kept_as, std::nullopt);
            } else {
                EXPECT_EQ(check.found, Found::OtherHistory);
                EXPECT_EQ(check.kept_as, kKeptName);
            }
            EXPECT_EQ(text_at(*load_file(home.workbook()), "A1"), "ours");
        }
    }
}

// A save keeps the owner, group and permission bits of the file it replaces, also through a link
// (where another user may own the file; root can give it back), never set-id bits, and always the
// owner's read, so that the next start can open it.
TEST(FileIdentity, ASaveKeepsTheOwnerAndPermissionsOfTheFileItReplaces) {
    const mode_t old_umask = ::umask(022);
    struct Case {
        fs::perms set;
        fs::perms kept;
    };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {rw, rw},
        {rw | fs::perms::group_read, rw | fs::perms::group_read},
        {fs::perms::owner_all | fs::perms::set_uid | fs::perms::set_gid, fs::perms::owner_all},
        {fs::perms::none, fs::perms::owner_read},
    };
    for (const bool linked : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(linked ? "through a link, " : "") + "mode " +
                         std::to_string(static_cast<int>(c.set)));
            DataHome home;
            const fs::path file = linked ? home.root / "synced" / "book.automerge" : home.workbook();
            fs::create_directories(file.parent_path());
            fs::create_directories(home.dir());
            if (linked) fs::create_symlink(file, home.workbook());
            crdt::Document live = workbook_with("ours");
            const Saved first = save_checked(home.workbook(), live, OnDisk{});
            ASSERT_EQ(first.error, std::nullopt);
            EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0644))
                << "a new file: the umask's";
            fs::permissions(file, c.set);
            const bool other_owner = linked && ::geteuid() == 0;
            if (other_owner) {
                ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            }
            std::optional<OnDisk> left = first.on_disk;
            // The change of mode and owner alone leaves the file Plenko's.
            const Saved check = save_checked(home.workbook(), live, left, true);
            EXPECT_EQ(check.found, Found::Ours);
            ASSERT_TRUE(check.on_disk.has_value());
            put_text(live, "A2", "new");
            const Saved saved = save_checked(home.workbook(), live, check.on_disk);
            ASSERT_EQ(saved.error, std::nullopt);
            EXPECT_EQ(saved.found, Found::Ours);
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(static_cast<fs::perms>(st.st_mode & 07777), c.kept);
            if (other_owner) {
                EXPECT_EQ(st.st_uid, 65534u);
                EXPECT_EQ(st.st_gid, 65534u);
            }
            EXPECT_EQ(text_at(*load_file(file), "A2"), "new");
            EXPECT_EQ(fs::is_symlink(home.workbook()), linked);
        }
    }
    ::umask(old_umask);
}

// Plenko's own file that it cannot read any more, its inode, size and modification time as it left
// them: its permissions changed, and that is all. Nothing is kept aside, a check writes nothing,
// and a save writes the workbook there again with the permissions it found (and the owner's read).
TEST(FileIdentity, AChangeOfPermissionsAloneIsNoReplacement) {
    DataHome home;
    fs::create_directories(home.dir());
    as_unprivileged(home.root, [&] {
        crdt::Document live = workbook_with("ours");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        fs::permissions(home.workbook(), fs::perms::none);
        struct stat locked {};
        ASSERT_EQ(::stat(home.workbook().c_str(), &locked), 0);

        const Saved check = save_checked(home.workbook(), live, first.on_disk, true);
        EXPECT_EQ(check.error, std::nullopt);
        EXPECT_EQ(check.found, Found::PermissionsChanged);
        EXPECT_EQ(check.kept_as, std::nullopt);
        ASSERT_TRUE(check.on_disk && check.on_disk->file);
        EXPECT_EQ(*check.on_disk->file, stamp_of(locked)) << "nothing written";
        EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});

        put_text(live, "A2", "new");
        const Saved saved = save_checked(home.workbook(), live, first.on_disk);
        EXPECT_EQ(saved.error, std::nullopt);
        EXPECT_EQ(saved.found, Found::PermissionsChanged);
        EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});
        EXPECT_EQ(fs::status(home.workbook()).permissions(), fs::perms::owner_read);
        EXPECT_EQ(text_at(*load_file(home.workbook()), "A2"), "new");
    });
}

// A look at the path that fails for another reason than a missing file fails the save, to be
// retried; nothing is written or moved.
TEST(FileIdentity, AStatErrorFailsTheSave) {
    struct Case {
        const char *what;
        std::function<fs::path(const DataHome &)> make; // gives the workbook path
        std::string error;
        bool needs_permissions = false;
    };
    const std::vector<Case> cases = {
        {"a loop of links above the file",
         [](const DataHome &h) {
             fs::create_directories(h.dir());
             fs::create_directory_symlink("loop", h.dir() / "loop");
             return h.dir() / "loop" / "workbook.automerge";
         },
         "Too many levels of symbolic links"},
        {"a folder that cannot be searched",
         [](const DataHome &h) {
             fs::create_directories(h.dir() / "locked");
             spit(h.dir() / "locked" / "workbook.automerge", "theirs");
             fs::permissions(h.dir() / "locked", fs::perms::none);
             return h.dir() / "locked" / "workbook.automerge";
         },
         "Permission denied", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_permissions && ::geteuid() == 0) {
            std::cout << "skipped under root: " << c.what << "\n";
            continue;
        }
        DataHome home;
        const fs::path path = c.make(home);
        const OnDisk left{FileStamp{1, 2, 3, 4, 5, 6, 7}};
        EXPECT_EQ(check_file(path, left), FileCheck::Unknown);
        EXPECT_FALSE(holds_what_was_left(path, left));
        EXPECT_FALSE(holds_what_was_left(path, OnDisk{}));
        crdt::Document live = workbook_with("ours");
        for (const bool only_if_changed : {false, true}) {
            const Saved saved = save_checked(path, live, left, only_if_changed);
            EXPECT_EQ(saved.error, c.error);
            EXPECT_EQ(saved.found, Found::Ours);
        }
        EXPECT_EQ(save_checked(path, live, OnDisk{}).error, c.error);
        std::error_code ec;
        fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::add, ec);
        EXPECT_EQ(names_in(home.dir()).size(), 1u);
    }
}

// Keeping aside where the file system has no rename that refuses an existing name: a file that
// came at the path meanwhile stays there, and a copy of a file rewritten while it was read goes.
TEST(FileIdentity, KeepingAsideByLinkOrCopyLeavesAFileThatChangedMeanwhile) {
    enum class Meddle { None, RenamedOver, RewrittenInPlace };
    struct Case {
        bool copy_only;
        Meddle meddle;
        int result;
        std::optional<std::string> from; // left at the path
        std::optional<std::string> to;   // at the kept name
    };
    const std::vector<Case> cases = {
        {false, Meddle::None, 0, std::nullopt, "old"},
        {false, Meddle::RenamedOver, 0, "new", "old"},
        // A link shares the rewritten bytes: they are kept.
        {false, Meddle::RewrittenInPlace, 0, std::nullopt, "old and more"},
        {true, Meddle::None, 0, std::nullopt, "old"},
        {true, Meddle::RenamedOver, 0, "new", "old"},
        {true, Meddle::RewrittenInPlace, kChangedWhileKept, "old and more", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.copy_only ? "copy" : "link") + ", meddle " +
                     std::to_string(static_cast<int>(c.meddle)));
        DataHome home;
        const fs::path from = home.root / "workbook.automerge";
        const fs::path to = home.root / "kept";
        spit(from, "old");
        MoveSteps steps{c.copy_only, [&] {
                            if (c.meddle == Meddle::RenamedOver) replace_with(from, "new");
                            if (c.meddle == Meddle::RewrittenInPlace)
                                std::ofstream(from, std::ios::app | std::ios::binary) << " and more";
                        }};
        EXPECT_EQ(move_without_rename(from, to, steps), c.result);
        EXPECT_EQ(fs::exists(from) ? std::optional(slurp(from)) : std::nullopt, c.from);
        EXPECT_EQ(fs::exists(to) ? std::optional(slurp(to)) : std::nullopt, c.to);
    }
}

// A workbook path that is a symbolic link stays one: the file it names holds the save, the
// temporary file and any kept file are beside that file, and a link put there while Plenko runs
// is followed the same way.
TEST(FileIdentity, SymbolicLinksStayLinks) {
    struct Case {
        const char *what;
        // Prepares the path (the last save left `left` there) and gives the file it names.
        std::function<fs::path(const DataHome &, const fs::path &synced, std::optional<OnDisk> &left)> make;
        // The live workbook is the one saved first (else a new one).
        std::optional<std::string> error{};
        Found found = Found::Ours;
        std::optional<std::string> b1{}; // merged from the file found
        bool kept = false;               // a file kept beside the target
    };
    std::optional<crdt::Document> first;
    auto saved_at = [&](const fs::path &file, std::optional<OnDisk> &left) {
        first = workbook_with("ours");
        const Saved s = save_checked(file, *first, OnDisk{});
        ASSERT_EQ(s.error, std::nullopt);
        left = s.on_disk;
    };
    const std::vector<Case> cases = {
        {"absolute link to a file in another folder",
         [&](const DataHome &h, const fs::path &synced, std::optional<OnDisk> &left) {
             saved_at(synced / "book.automerge", left);
             fs::create_directories(h.dir());
             fs::create_symlink(synced / "book.automerge", h.workbook());
             return synced / "book.automerge";
         }},
        {"relative link through another link",
         [&](const DataHome &h, const fs::path &synced, std::optional<OnDisk> &left) {
             saved_at(synced / "book.automerge", left);
             fs::create_directories(h.dir());
             fs::create_symlink("book.automerge", synced / "current");
             fs::create_symlink("../../synced/current", h.workbook());
             return synced / "book.automerge";
         }},
        {"dangling link",
         [](const DataHome &h, const fs::path &synced, std::optional<OnDisk> &left) {
             fs::create_directories(h.dir());
             fs::create_symlink(synced / "new.automerge", h.workbook());
             left = OnDisk{};
             return synced / "new.automerge";
         }},
        {"dangling link into a missing folder",
         [](const DataHome &h, const fs::path &synced, std::optional<OnDisk> &left) {
             fs::create_directories(h.dir());
             fs::create_symlink(synced / "gone" / "new.automerge", h.workbook());
             left = OnDisk{};
             return synced / "gone" / "new.automerge";
         },
         "the workbook path is a symbolic link to {synced}/gone/new.automerge, and Plenko could not write "
         "in {synced}/gone: No such file or directory"},
        {"link put in place of the file, same history",
         [&](const DataHome &h, const fs::path &synced, std::optional<OnDisk> &left) {
             saved_at(h.workbook(), left);
             auto theirs = load_file(h.workbook());
             put_text(*theirs, "B1", "theirs");
             spit(synced / "book.automerge", bytes_of(*theirs));
             fs::remove(h.workbook());
             fs::create_symlink(synced / "book.automerge", h.workbook());
             return synced / "book.automerge";
         },
         std::nullopt, Found::SameHistory, "theirs"},
        {"link put in place of the file, another history",
         [&](const DataHome &h, const fs::path &synced, std::optional<OnDisk> &left) {
             saved_at(h.workbook(), left);
             auto other = workbook_with("foreign");
             spit(synced / "book.automerge", bytes_of(other));
             fs::remove(h.workbook());
             fs::create_symlink(synced / "book.automerge", h.workbook());
             return synced / "book.automerge";
         },
         std::nullopt, Found::OtherHistory, std::nullopt, true},
        {"a link to itself",
         [](const DataHome &h, const fs::path &, std::optional<OnDisk> &left) {
             fs::create_directories(h.dir());
             fs::create_symlink("workbook.automerge", h.workbook());
             left = OnDisk{};
             return h.workbook();
         },
         "Too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataHome home;
        const fs::path synced = home.root / "synced";
        fs::create_directories(synced);
        std::optional<OnDisk> left;
        first.reset();
        const fs::path target = c.make(home, synced, left);
        const fs::path link_text = fs::read_symlink(home.workbook());

        crdt::Document live = first ? std::move(*first) : workbook_with("ours");
        put_text(live, "A2", "new");
        const Saved saved = save_checked(home.workbook(), live, left);
        std::optional<std::string> error = c.error;
        for (std::size_t at; error && (at = error->find("{synced}")) != std::string::npos;)
            error->replace(at, 8, synced.string());
        EXPECT_EQ(saved.error, error);
        EXPECT_TRUE(fs::is_symlink(home.workbook()));
        EXPECT_EQ(fs::read_symlink(home.workbook()), link_text);
        EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});
        if (c.error) {
            std::error_code ec;
            EXPECT_FALSE(fs::exists(target, ec));
            continue;
        }
        EXPECT_EQ(saved.found, c.found);
        auto file = load_file(target);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(text_at(*file, "A2"), "new");
        EXPECT_EQ(text_at(*file, "B1"), c.b1);
        std::vector<std::string> beside = names_in(synced);
        std::erase(beside, target.filename().string());
        std::erase(beside, "current");
        const std::string kept = target.filename().string() + ".replaced-20240305-060708";
        EXPECT_EQ(beside, c.kept ? std::vector<std::string>{kept} : std::vector<std::string>{});
        if (c.kept) {
            EXPECT_EQ(saved.kept_as, kept);
            EXPECT_EQ(text_at(*load_file(synced / kept), "A1"), "foreign");
        }
        // The next save finds the file it wrote through the link.
        EXPECT_EQ(save_checked(home.workbook(), live, saved.on_disk, true).found, Found::Ours);
        EXPECT_TRUE(holds_what_was_left(home.workbook(), *saved.on_disk));
    }
}

// A window holding nothing of the user's, its workbook path a link: a touch of the file the link
// names leaves it Plenko's own, not a file someone put there.
TEST(FileIdentity, AnEmptyWindowKnowsItsOwnFileThroughALink) {
    DataHome home;
    const fs::path synced = home.root / "synced";
    fs::create_directories(synced);
    fs::create_directories(home.dir());
    fs::create_symlink(synced / "book.automerge", home.workbook());
    crdt::Document live = workbook_with("ours");
    const Saved first = save_checked(home.workbook(), live, OnDisk{});
    ASSERT_EQ(first.error, std::nullopt);
    shift_mtime(synced / "book.automerge", 100);

    auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
    SaveJob job{std::move(tx), home.workbook(), live.fork(), live.heads(), 6, first.on_disk,
                true,          kept_time()};
    job.leave_foreign = true;
    run_save_job(std::move(job));
    const Saved check = std::get<Saved>(std::move(*rx.try_recv().value));
    EXPECT_EQ(check.error, std::nullopt);
    EXPECT_EQ(check.found, Found::Ours);
}

// A saved workbook that cannot be used, reached through a link: the link goes aside itself (still a
// link, beside the path), and the file it names stays as it was, where it was.
TEST(FileIdentity, KeepingAsideThroughALinkKeepsTheLink) {
    DataHome home;
    const fs::path synced = home.root / "synced";
    spit(synced / "book.automerge", "saved");
    fs::create_directories(home.dir());
    fs::create_symlink(synced / "book.automerge", home.workbook());
    auto kept = keep_aside(home.workbook(), KeepAside::Move, kept_time());
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(*kept, "workbook.automerge.unreadable-20240305-060708");
    EXPECT_EQ(fs::read_symlink(home.dir() / **kept), synced / "book.automerge");
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.workbook())));
    EXPECT_EQ(names_in(synced), std::vector<std::string>{"book.automerge"});
    EXPECT_EQ(slurp(synced / "book.automerge"), "saved");
}

} // namespace
} // namespace plenko::persist
