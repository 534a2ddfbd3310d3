#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>

#include "src/persist/keep_aside.hpp"
#include "src/persist/persistence.hpp"
#include "tests/persist/save_job_util.hpp"

namespace plenko::persist {
namespace {

using namespace testing;

// The names in the folder other than the workbook file: temporary files left, files kept aside.
std::vector<std::string> others_in(const fs::path &dir) {
    std::vector<std::string> out;
    for (std::string &name : names_in(dir))
        if (name != "workbook.automerge") out.push_back(std::move(name));
    return out;
}

// Another program renames its file into place in the instant between the save's last look and its
// rename: the exchange brings that file back, and the same save takes it in as a replaced file.
TEST(SaveRaces, AFileRenamedInJustBeforeTheRenameIsTakenIn) {
    struct Case {
        const char *what;
        bool left_nothing; // the last save left no file there
        std::function<void(const DataHome &)> meddle;
        Found found;
        std::optional<std::string> b1;      // in the file written, from the other side
        std::optional<std::string> kept_a1; // in the file kept aside
    };
    const std::vector<Case> cases = {
        {"same history renamed in", false,
         [](const DataHome &h) {
             auto theirs = load_file(h.workbook());
             put_text(*theirs, "B1", "theirs");
             replace_with(h.workbook(), bytes_of(*theirs));
         },
         Found::SameHistory, "theirs", std::nullopt},
        {"another history renamed in", false,
         [](const DataHome &h) {
             auto other = workbook_with("foreign");
             replace_with(h.workbook(), bytes_of(other));
         },
         Found::OtherHistory, std::nullopt, "foreign"},
        {"deleted", false, [](const DataHome &h) { fs::remove(h.workbook()); }, Found::Missing, std::nullopt,
         std::nullopt},
        {"put where nothing was", true,
         [](const DataHome &h) {
             auto other = workbook_with("foreign");
             replace_with(h.workbook(), bytes_of(other));
         },
         Found::OtherHistory, std::nullopt, "foreign"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataHome home;
        crdt::Document live = workbook_with("ours");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        std::optional<OnDisk> expected = first.on_disk;
        if (c.left_nothing) {
            fs::remove(home.workbook());
            expected = OnDisk{};
        }
        put_text(live, "A2", "new");
        bool meddled = false;
        const Saved saved = save_checked(home.workbook(), live, expected, false, kMaxDocumentFileBytes, [&] {
            if (!std::exchange(meddled, true)) c.meddle(home);
        });
        ASSERT_EQ(saved.error, std::nullopt);
        EXPECT_EQ(saved.found, c.found);
        auto file = load_file(home.workbook());
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(text_at(*file, "A1"), "ours");
        EXPECT_EQ(text_at(*file, "A2"), "new");
        EXPECT_EQ(text_at(*file, "B1"), c.b1);
        EXPECT_EQ(saved.written_heads, file->heads());
        const bool kept = c.kept_a1.has_value();
        EXPECT_EQ(others_in(home.dir()),
                  kept ? std::vector<std::string>{kKeptName} : std::vector<std::string>{});
        if (kept) {
            EXPECT_EQ(saved.kept_as, kKeptName);
            EXPECT_EQ(text_at(*load_file(home.dir() / kKeptName), "A1"), c.kept_a1);
        }
        // The next save finds the file it wrote.
        EXPECT_EQ(save_checked(home.workbook(), live, saved.on_disk, true).found, Found::Ours);
    }
}

// A window holding nothing of the user's, and a workbook someone renames into place while it
// saves, after its look: the file stays at the path, nothing is kept aside or written there.
TEST(SaveRaces, AnEmptyWindowLeavesAFileRenamedInWhileItSavedAlone) {
    for (const bool left_nothing : {false, true}) {
        SCOPED_TRACE(left_nothing ? "put where nothing was" : "renamed over the file Plenko left");
        DataHome home;
        crdt::Document live = workbook_with("empty");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        std::optional<OnDisk> expected = first.on_disk;
        if (left_nothing) {
            fs::remove(home.workbook());
            expected = OnDisk{};
        }
        crdt::Document users = workbook_with("the user's");
        const std::string theirs = bytes_of(users);
        bool meddled = false;
        auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
        SaveJob job{std::move(tx), home.workbook(), live.fork(), live.heads(), 6,
                    expected,      false,           kept_time()};
        job.leave_foreign = true;
        job.before_commit = [&] {
            if (!std::exchange(meddled, true)) replace_with(home.workbook(), theirs);
        };
        run_save_job(std::move(job));
        const Saved saved = std::get<Saved>(std::move(*rx.try_recv().value));
        EXPECT_EQ(saved.error, std::nullopt);
        EXPECT_EQ(saved.found, Found::LeftAlone);
        EXPECT_EQ(saved.kept_as, std::nullopt);
        EXPECT_EQ(slurp(home.workbook()), theirs);
        EXPECT_EQ(others_in(home.dir()), std::vector<std::string>{});
    }
}

// A file renamed in before every attempt: the save gives up for the retry, and every file that
// came is at the path or merged into what the retry writes.
TEST(SaveRaces, ASaveThatNeverGetsItsTurnFailsAndLosesNothing) {
    DataHome home;
    crdt::Document live = workbook_with("ours");
    const Saved first = save_checked(home.workbook(), live, OnDisk{});
    ASSERT_EQ(first.error, std::nullopt);
    int n = 0;
    const Saved saved = save_checked(home.workbook(), live, first.on_disk, false, kMaxDocumentFileBytes, [&] {
        auto theirs = load_file(home.workbook());
        put_text(*theirs, "t" + std::to_string(n++), "theirs");
        replace_with(home.workbook(), bytes_of(*theirs));
    });
    ASSERT_TRUE(saved.error.has_value());
    EXPECT_EQ(*saved.error, "the workbook file was changed by another program while it was saved");
    ASSERT_TRUE(saved.merged_in != nullptr);
    // Each file that came is at the path or kept beside it, and merged into the live workbook.
    crdt::Document files = workbook_with("ours");
    auto there = load_file(home.workbook());
    ASSERT_TRUE(there.has_value());
    ASSERT_TRUE(files.merge(*there).has_value());
    for (const std::string &name : others_in(home.dir())) {
        ASSERT_TRUE(name.starts_with("workbook.automerge.replaced-")) << name;
        auto kept = load_file(home.dir() / name);
        ASSERT_TRUE(kept.has_value());
        ASSERT_TRUE(files.merge(*kept).has_value());
    }
    ASSERT_TRUE(live.merge(*saved.merged_in).has_value());
    // Each of them is named, for the quit to say where it is.
    std::vector<std::string> named = saved.merged_kept;
    std::ranges::sort(named);
    EXPECT_EQ(named, others_in(home.dir()));
    EXPECT_FALSE(named.empty());
    ASSERT_GT(n, 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(text_at(files, "t" + std::to_string(i)), "theirs") << i;
        EXPECT_EQ(text_at(live, "t" + std::to_string(i)), "theirs") << i;
    }
    // The retry writes them all at the path, and the kept copies of merged files go.
    const Saved retry = save_checked(home.workbook(), live, saved.on_disk);
    ASSERT_EQ(retry.error, std::nullopt);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(text_at(*load_file(home.workbook()), "t" + std::to_string(i)), "theirs") << i;
}

// Another program's file that the exchange brought back and that cannot be kept aside (every
// kept-aside name taken) goes back to the path: never left under a temporary name, and never
// unnamed. The save fails, the quit names where the file is, and the retry takes it in.
TEST(SaveRaces, AFileBroughtBackThatCannotBeKeptGoesBackToThePathAndIsNamed) {
    DataHome home;
    crdt::Document live = workbook_with("ours");
    const Saved first = save_checked(home.workbook(), live, OnDisk{});
    ASSERT_EQ(first.error, std::nullopt);
    for (unsigned n = 0; n < 1000; ++n)
        spit(home.dir() / stamped_name(home.workbook(), kReplacedLabel, kept_time(), n), "");
    crdt::Document other = workbook_with("foreign");
    const std::string theirs = bytes_of(other);
    put_text(live, "A2", "new");
    bool meddled = false;
    Saved saved = save_checked(home.workbook(), live, first.on_disk, false, kMaxDocumentFileBytes, [&] {
        if (!std::exchange(meddled, true)) replace_with(home.workbook(), theirs);
    });
    EXPECT_EQ(saved.error, "the workbook file was replaced and could not be kept aside: File exists; it was "
                           "put back at " +
                               home.workbook().string());
    EXPECT_EQ(saved.left_at, std::vector<fs::path>{home.workbook()});
    EXPECT_EQ(slurp(home.workbook()), theirs);
    EXPECT_EQ(others_in(home.dir()).size(), 1000u) << "no temporary file left";

    // The quit names it.
    Persistence p;
    p.workbook_path = [&] { return std::optional<fs::path>(home.workbook()); };
    p.on_disk = first.on_disk;
    auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
    p.reply = std::move(rx);
    p.pending = pending::Save{5, live.heads()};
    const std::optional<OnDisk> left = saved.on_disk;
    tx.try_send(std::move(saved));
    std::string status;
    poll_persistence(p, live, true, status, orvu_ui::clock::Instant{}, {});
    EXPECT_EQ(file_report_lines(p),
              std::vector<std::string>{
                  "Another program replaced the workbook file " + home.workbook().string() +
                  "; Plenko could not keep that file aside, and it is at " + home.workbook().string()});
    EXPECT_TRUE(status.starts_with("Could not save workbook: the workbook file was replaced")) << status;

    // Once a name is free, the retry keeps it aside and writes the workbook.
    fs::remove(home.dir() / kKeptName);
    ASSERT_TRUE(left.has_value());
    const Saved retry = save_checked(home.workbook(), live, left);
    ASSERT_EQ(retry.error, std::nullopt);
    EXPECT_EQ(retry.kept_as, kKeptName);
    EXPECT_EQ(slurp(home.dir() / kKeptName), theirs);
    EXPECT_EQ(text_at(*load_file(home.workbook()), "A2"), "new");
}

// A sync tool renames same-history copies, each with a change of its own, over the workbook file
// while the window saves again and again: no change of either side is lost. Thousands of saves in
// short sessions, so that the documents stay small.
TEST(SaveRaces, ChangesRenamedInDuringThousandsOfSavesAreAllKept) {
    constexpr int kSessions = 30;
    constexpr int kSaves = 100;
    int placed_all = 0;
    int failed = 0;
    for (int session = 0; session < kSessions; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        DataHome home;
        crdt::Document live = workbook_with("ours");
        Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        std::optional<OnDisk> on_disk = first.on_disk;

        std::atomic<bool> stop{false};
        std::atomic<int> placed{0};
        std::thread other([&] {
            std::mt19937 rng(static_cast<unsigned>(session));
            std::uniform_int_distribution<int> pause(0, 2000);
            const fs::path incoming = home.dir() / "incoming";
            for (int i = 0; !stop.load(); ++i) {
                // What the path holds, with one change more, put back in its place.
                auto theirs = load_file(home.workbook());
                if (!theirs) return;
                if (!theirs->put(crdt::ObjId::root(), "t" + std::to_string(i), crdt::Scalar::str("theirs")))
                    return;
                theirs->commit();
                spit(incoming, bytes_of(*theirs));
                fs::rename(incoming, home.workbook());
                placed.store(i + 1);
                // About one file per save, at every moment of one.
                std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
            }
        });
        for (int k = 0; k < kSaves; ++k) {
            put_text(live, "c" + std::to_string(k), "ours");
            Saved saved = save_checked(home.workbook(), live, on_disk);
            if (saved.on_disk) on_disk = saved.on_disk;
            if (saved.merged_in) {
                ASSERT_TRUE(live.merge(*saved.merged_in).has_value());
            }
            if (saved.error) ++failed;
        }
        stop.store(true);
        other.join();
        // A last save with nobody else about.
        Saved last = save_checked(home.workbook(), live, on_disk);
        ASSERT_EQ(last.error, std::nullopt);

        auto file = load_file(home.workbook());
        ASSERT_TRUE(file.has_value());
        for (const std::string &name : others_in(home.dir())) {
            ASSERT_TRUE(name.starts_with("workbook.automerge.replaced-")) << "unexpected file " << name;
            auto kept = load_file(home.dir() / name);
            ASSERT_TRUE(kept.has_value());
            ASSERT_TRUE(file->merge(*kept).has_value());
        }
        int lost = 0;
        for (int i = 0; i < placed.load(); ++i)
            lost += text_at(*file, "t" + std::to_string(i)) != "theirs";
        for (int k = 0; k < kSaves; ++k)
            lost += text_at(*file, "c" + std::to_string(k)) != "ours";
        ASSERT_EQ(lost, 0) << placed.load() << " files placed";
        placed_all += placed.load();
    }
    EXPECT_GT(placed_all, kSessions * 10) << "the other program hardly ran";
    RecordProperty("placed", placed_all);
    RecordProperty("failed", failed);
}

// Whatever goes wrong inside the worker ends in a failed save with a text, the previous file as it
// was and no temporary file left.
TEST(SaveRaces, AnExceptionInTheWorkerIsAFailedSave) {
    struct Case {
        const char *what;
        std::function<void()> thrower;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"an error", [] { throw std::runtime_error("boom"); }, "the save stopped on an internal error: boom"},
        {"no memory", [] { throw std::bad_alloc(); },
         "the save stopped on an internal error: std::bad_alloc"},
        {"anything", [] { throw 7; }, "the save stopped on an internal error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataHome home;
        crdt::Document live = workbook_with("ours");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        const std::string before = slurp(home.workbook());
        put_text(live, "A2", "new");
        for (const std::optional<OnDisk> &expected : {first.on_disk, std::optional<OnDisk>()}) {
            const Saved saved =
                save_checked(home.workbook(), live, expected, false, kMaxDocumentFileBytes, c.thrower);
            EXPECT_EQ(saved.error, c.error);
            EXPECT_EQ(saved.heads, live.heads());
            EXPECT_EQ(slurp(home.workbook()), before);
            EXPECT_EQ(others_in(home.dir()), std::vector<std::string>{});
        }
    }
}

// Too large a document fails before the file another program put there is moved or merged.
TEST(SaveRaces, TheSizeCheckComesBeforeAnythingIsMoved) {
    DataHome home;
    crdt::Document live = workbook_with("ours");
    const Saved first = save_checked(home.workbook(), live, OnDisk{});
    ASSERT_EQ(first.error, std::nullopt);
    put_text(live, "A2", std::string(2000, 'x'));
    auto other = workbook_with("foreign");
    const std::string foreign = bytes_of(other);
    replace_with(home.workbook(), foreign);

    const Saved refused = save_checked(home.workbook(), live, first.on_disk, false, live.save().size() - 1);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_TRUE(refused.error->starts_with("the workbook takes ")) << *refused.error;
    EXPECT_EQ(refused.found, Found::Ours);
    EXPECT_EQ(slurp(home.workbook()), foreign);
    EXPECT_EQ(others_in(home.dir()), std::vector<std::string>{});

    // The fork fits, the merge with a large same-history file does not: the file stays.
    auto theirs = load_file(home.workbook());
    ASSERT_TRUE(theirs.has_value());
    fs::remove(home.workbook());
    crdt::Document ours = workbook_with("ours");
    const Saved again = save_checked(home.workbook(), ours, OnDisk{});
    ASSERT_EQ(again.error, std::nullopt);
    auto copy = load_file(home.workbook());
    put_text(*copy, "B1", std::string(4000, 'y'));
    const std::string large = bytes_of(*copy);
    replace_with(home.workbook(), large);
    put_text(ours, "A2", "new");
    const Saved merged = save_checked(home.workbook(), ours, again.on_disk, false, ours.save().size() + 100);
    ASSERT_TRUE(merged.error.has_value());
    EXPECT_TRUE(merged.error->starts_with("the workbook takes ")) << *merged.error;
    EXPECT_EQ(slurp(home.workbook()), large);
    EXPECT_EQ(others_in(home.dir()), std::vector<std::string>{});
}

} // namespace
} // namespace plenko::persist

namespace plenko::persist {
namespace {

using namespace testing;

// A save of several rounds: what each round found at the path is told (a file kept aside stays in
// the message when a later round merged a copy), and every copy merged reaches the live document.
TEST(SaveRaces, EveryRoundOfASaveIsToldAndMerged) {
    struct Case {
        const char *what;
        bool first_other; // the first file found is another history's (else a copy of the workbook)
        Found found;
    };
    const Case cases[] = {
        {"kept aside, then a copy merged", true, Found::OtherHistory},
        {"a copy merged, then another", false, Found::SameHistory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataHome home;
        crdt::Document live = workbook_with("ours");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        crdt::Document copy1 = c.first_other ? workbook_with("foreign") : live.fork();
        put_text(copy1, "B1", "first copy");
        crdt::Document copy2 = live.fork();
        put_text(copy2, "C1", "second copy");
        replace_with(home.workbook(), bytes_of(copy1));
        put_text(live, "A2", "typed");
        bool meddled = false;
        Saved saved = save_checked(home.workbook(), live, first.on_disk, false, kMaxDocumentFileBytes, [&] {
            if (!std::exchange(meddled, true)) replace_with(home.workbook(), bytes_of(copy2));
        });
        ASSERT_EQ(saved.error, std::nullopt);
        EXPECT_EQ(saved.found, c.found);
        EXPECT_EQ(saved.kept_as.has_value(), c.first_other);
        auto file = load_file(home.workbook());
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(text_at(*file, "C1"), "second copy");
        EXPECT_EQ(text_at(*file, "B1"),
                  c.first_other ? std::nullopt : std::optional<std::string>("first copy"));
        ASSERT_TRUE(saved.merged_in);
        ASSERT_TRUE(live.merge(*saved.merged_in).has_value());
        EXPECT_EQ(text_at(live, "C1"), "second copy");
        EXPECT_EQ(text_at(live, "B1"),
                  c.first_other ? std::nullopt : std::optional<std::string>("first copy"));
        EXPECT_EQ(live.heads(), file->heads()) << "the window holds what the file holds";
    }
}

} // namespace
} // namespace plenko::persist

namespace plenko::persist {
namespace {

using namespace testing;

// Two workbooks of other histories renamed in while the file is written, one in each of two
// rounds: both are kept aside, and the save names each of them for the quit, not only the last.
TEST(SaveRaces, EveryFileKeptInASaveOfSeveralRoundsIsNamed) {
    DataHome home;
    crdt::Document live = workbook_with("ours");
    const Saved first = save_checked(home.workbook(), live, OnDisk{});
    ASSERT_EQ(first.error, std::nullopt);
    int n = 0;
    put_text(live, "A2", "new");
    const Saved saved = save_checked(home.workbook(), live, first.on_disk, false, kMaxDocumentFileBytes, [&] {
        if (n < 2) {
            crdt::Document other = workbook_with("other " + std::to_string(n++));
            replace_with(home.workbook(), bytes_of(other));
        }
    });
    ASSERT_EQ(saved.error, std::nullopt);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(saved.found, Found::OtherHistory);
    const std::vector<std::string> kept = others_in(home.dir());
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> named;
    if (saved.kept_as) named.push_back(*saved.kept_as);
    for (const fs::path &at : saved.kept_before)
        named.push_back(at.filename().string());
    std::ranges::sort(named);
    EXPECT_EQ(named, kept);
    EXPECT_EQ(text_at(*load_file(home.workbook()), "A2"), "new");
}

} // namespace
} // namespace plenko::persist
