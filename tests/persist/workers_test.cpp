#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <sys/resource.h>

#include "src/persist/document_file.hpp"
#include "src/persist/keep_aside.hpp"
#include "src/persist/load_worker.hpp"
#include "src/persist/recovery_file.hpp"
#include "src/persist/save_worker.hpp"
#include "tests/persist/save_job_util.hpp"

namespace plenko::persist {
namespace {

using namespace testing;
using orvu_ui::channel::bounded;

Saved save_now(const fs::path &path, crdt::Document &doc, std::uint64_t generation) {
    auto [tx, rx] = bounded<PersistenceResult>();
    run_save_job(SaveJob{std::move(tx), path, doc.fork(), doc.heads(), generation});
    auto got = rx.try_recv();
    EXPECT_TRUE(got.value.has_value());
    return std::get<Saved>(std::move(*got.value));
}

Loaded load_now(const fs::path &path) {
    auto [tx, rx] = bounded<PersistenceResult>();
    run_load_job(LoadJob{std::move(tx), path, 7});
    auto got = rx.try_recv();
    EXPECT_TRUE(got.value.has_value());
    return std::get<Loaded>(std::move(*got.value));
}

TEST(SaveWorker, RoundTripThroughTheFile) {
    DataHome home;
    crdt::Document doc;
    put_text(doc, "A1", "12");
    put_text(doc, "A2", "=A1*2");

    const Saved saved = save_now(home.workbook(), doc, 3);
    EXPECT_EQ(saved.error, std::nullopt);
    EXPECT_EQ(saved.generation, 3u);
    EXPECT_EQ(saved.heads, doc.heads());
    EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});
    // The file is the document's own save, nothing around it.
    const crdt::Bytes bytes = doc.save();
    EXPECT_EQ(slurp(home.workbook()), std::string(bytes.begin(), bytes.end()));

    Loaded loaded = load_now(home.workbook());
    EXPECT_EQ(loaded.generation, 7u);
    auto &workbook = std::get<std::unique_ptr<LoadedWorkbook>>(loaded.result);
    EXPECT_EQ(workbook->heads, doc.heads());
    EXPECT_EQ(text_at(workbook->document, "A2"), "=A1*2");
}

// Something other than a file at the workbook path is refused at once, never waited on, and so is
// a file over the size limit.
TEST(LoadWorker, ANonFileIsRefusedWithoutWaiting) {
    DataHome home;
    fs::create_directories(home.dir());
    ASSERT_EQ(::mkfifo(home.workbook().c_str(), 0600), 0);
    Loaded loaded = load_now(home.workbook());
    ASSERT_TRUE(std::holds_alternative<LoadError>(loaded.result));
    EXPECT_TRUE(std::get<LoadError>(loaded.result).text.starts_with("could not read saved workbook: "));
    fs::remove(home.workbook());
    fs::create_directories(home.workbook());
    loaded = load_now(home.workbook());
    ASSERT_TRUE(std::holds_alternative<LoadError>(loaded.result));
    // A file over the size limit is refused before it is read.
    fs::remove(home.workbook());
    spit(home.workbook(), "");
    fs::resize_file(home.workbook(), kMaxDocumentFileBytes + 1); // sparse: takes no room
    loaded = load_now(home.workbook());
    ASSERT_TRUE(std::holds_alternative<LoadError>(loaded.result));
    EXPECT_EQ(std::get<LoadError>(loaded.result).text,
              "could not read saved workbook: the file is larger than 1024 MiB");
}

// Temporary files left by another run of the same process id and generation (a PID namespace
// starts every run with the same id), in the names of earlier versions and of this one, are never
// removed or written: a save whose random name is taken picks another, and fails rather than touch
// the file when it cannot.
TEST(SaveWorker, NeverRemovesATemporaryFileItDidNotCreate) {
    const auto pid = static_cast<std::uint32_t>(::getpid());
    for (const bool always_taken : {false, true}) {
        SCOPED_TRACE(always_taken ? "every name taken" : "the first name taken");
        DataHome home;
        fs::create_directories(home.dir());
        const std::string old_shape = ".workbook.automerge-" + std::to_string(pid) + "-5.tmp";
        const std::string same_name = save_temp_name(pid, 5, 42);
        spit(home.dir() / old_shape, "another run's");
        spit(home.dir() / same_name, "another run's too");
        crdt::Document doc;
        put_text(doc, "A1", "x");
        auto [tx, rx] = bounded<PersistenceResult>();
        SaveJob job{std::move(tx), home.workbook(), doc.fork(), doc.heads(), 5};
        std::uint64_t nonce = 41;
        job.temp_nonce = [&] { return always_taken ? 42 : ++nonce; };
        run_save_job(std::move(job));
        const Saved saved = std::get<Saved>(std::move(*rx.try_recv().value));
        EXPECT_EQ(saved.error, always_taken ? std::optional<std::string>("File exists") : std::nullopt);
        EXPECT_EQ(slurp(home.dir() / old_shape), "another run's");
        EXPECT_EQ(slurp(home.dir() / same_name), "another run's too");
        std::vector<std::string> want{old_shape, same_name};
        if (!always_taken) want.push_back("workbook.automerge");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names_in(home.dir()), want);
    }
    // Names drawn at random differ between saves of the same process and generation.
    std::set<std::string> names;
    for (int i = 0; i < 2; ++i) {
        DataHome home;
        crdt::Document doc;
        put_text(doc, "A1", "x");
        auto [tx, rx] = bounded<PersistenceResult>();
        SaveJob job{std::move(tx), home.workbook(), doc.fork(), doc.heads(), 5};
        job.before_commit = [&] {
            for (const auto &name : names_in(home.dir()))
                if (name.ends_with(".tmp")) names.insert(name);
        };
        run_save_job(std::move(job));
    }
    EXPECT_EQ(names.size(), 2u);
}

TEST(SaveWorker, FailuresLeaveThePreviousFileAsItWas) {
    DataHome home;
    crdt::Document doc;
    put_text(doc, "A1", "old");
    ASSERT_EQ(save_now(home.workbook(), doc, 1).error, std::nullopt);
    const std::string before = slurp(home.workbook());
    // Text that does not compress, so the new save is surely larger than the limit below.
    std::string noise;
    for (std::uint32_t x = 1; noise.size() < 4096;) {
        x = x * 1664525u + 1013904223u;
        noise.push_back(static_cast<char>('a' + (x >> 24) % 26));
    }
    put_text(doc, "A2", noise);

    // The write fails: a file size limit below the new document's size.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 512;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const Saved failed = save_now(home.workbook(), doc, 2);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(failed.error, "File too large");
    EXPECT_EQ(failed.heads, doc.heads());
    EXPECT_EQ(slurp(home.workbook()), before);
    EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});
}

TEST(SaveWorker, FailureTexts) {
    DataHome home;
    crdt::Document doc;
    put_text(doc, "A1", "x");
    EXPECT_EQ(save_now("workbook.automerge", doc, 1).error, "workbook path has no parent directory");

    // The data folder cannot be made: a file stands where a folder must be.
    spit(home.root / "orvu", "not a folder");
    EXPECT_EQ(save_now(home.workbook(), doc, 2).error, "Not a directory");
    fs::remove(home.root / "orvu");

    // The rename fails onto a folder that is not empty; the folder stays, the temporary file goes.
    fs::create_directories(home.workbook() / "inner");
    EXPECT_EQ(save_now(home.workbook(), doc, 3).error, "Is a directory");
    EXPECT_TRUE(fs::is_directory(home.workbook() / "inner"));
    EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});
}

TEST(LoadWorker, Outcomes) {
    DataHome home;
    EXPECT_TRUE(std::holds_alternative<NothingSaved>(load_now(home.workbook()).result));
    EXPECT_TRUE(std::holds_alternative<NothingSaved>(load_now(home.root / "missing" / "w.automerge").result));

    spit(home.workbook(), "these bytes are not a document");
    auto undecodable = load_now(home.workbook());
    ASSERT_TRUE(std::holds_alternative<LoadError>(undecodable.result));
    EXPECT_TRUE(
        std::get<LoadError>(undecodable.result).text.starts_with("could not decode saved workbook: "));
    EXPECT_GT(std::get<LoadError>(undecodable.result).text.size(), 33u);

    fs::remove(home.workbook());
    fs::create_directories(home.workbook());
    auto unreadable = load_now(home.workbook());
    ASSERT_TRUE(std::holds_alternative<LoadError>(unreadable.result));
    EXPECT_EQ(std::get<LoadError>(unreadable.result).text, "could not read saved workbook: Is a directory");

    // An empty file is an empty document.
    fs::remove(home.workbook());
    spit(home.workbook(), "");
    auto empty = load_now(home.workbook());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LoadedWorkbook>>(empty.result));
    EXPECT_TRUE(std::get<std::unique_ptr<LoadedWorkbook>>(empty.result)->heads.empty());
}

TEST(SaveWorker, NoReceiverIsNoFault) {
    DataHome home;
    crdt::Document doc;
    put_text(doc, "A1", "x");
    auto [tx, rx] = bounded<PersistenceResult>();
    { auto gone = std::move(rx); }
    run_save_job(SaveJob{std::move(tx), home.workbook(), doc.fork(), doc.heads(), 1});
    EXPECT_TRUE(load_file(home.workbook()).has_value());
}

// Whatever another program did to the workbook file since the last save, the next save leaves the
// file holding the live document, and nothing that stood there is lost: the same history merged
// in, anything else kept beside it.
TEST(SaveWorker, TakesTheWorkbookFileBackFromOtherPrograms) {
    const std::string kept = kKeptName;
    struct Case {
        const char *what;
        std::function<void(const DataHome &)> meddle;
        Found found;
        std::optional<std::string> b1;      // in the file written, from the other side
        std::optional<std::string> kept_a1; // in the file kept aside
    };
    const std::vector<Case> cases = {
        {"untouched", [](const DataHome &) {}, Found::Ours, std::nullopt, std::nullopt},
        {"file deleted", [](const DataHome &h) { fs::remove(h.workbook()); }, Found::Missing, std::nullopt,
         std::nullopt},
        {"data folder deleted", [](const DataHome &h) { fs::remove_all(h.root / "orvu"); }, Found::Missing,
         std::nullopt, std::nullopt},
        {"same history changed elsewhere",
         [](const DataHome &h) {
             auto theirs = load_file(h.workbook());
             put_text(*theirs, "B1", "theirs");
             replace_with(h.workbook(), bytes_of(*theirs));
         },
         Found::SameHistory, "theirs", std::nullopt},
        {"another history",
         [](const DataHome &h) {
             auto other = workbook_with("foreign");
             replace_with(h.workbook(), bytes_of(other));
         },
         Found::OtherHistory, std::nullopt, "foreign"},
        {"not a document", [](const DataHome &h) { replace_with(h.workbook(), "plain text"); },
         Found::OtherHistory, std::nullopt, std::nullopt},
        {"rewritten in place",
         [](const DataHome &h) { std::ofstream(h.workbook(), std::ios::app) << "tail"; }, Found::OtherHistory,
         std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataHome home;
        crdt::Document live = workbook_with("ours");
        const Saved first = save_checked(home.workbook(), live, OnDisk{});
        ASSERT_EQ(first.error, std::nullopt);
        ASSERT_TRUE(first.on_disk && first.on_disk->file);
        put_text(live, "A2", "new");
        c.meddle(home);

        const Saved saved = save_checked(home.workbook(), live, first.on_disk);
        ASSERT_EQ(saved.error, std::nullopt);
        EXPECT_EQ(saved.found, c.found);
        auto file = load_file(home.workbook());
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(text_at(*file, "A1"), "ours");
        EXPECT_EQ(text_at(*file, "A2"), "new");
        EXPECT_EQ(text_at(*file, "B1"), c.b1);
        EXPECT_EQ(saved.written_heads, file->heads());
        EXPECT_EQ(saved.merged_in != nullptr, c.found == Found::SameHistory);
        if (saved.merged_in) {
            EXPECT_EQ(text_at(*saved.merged_in, "B1"), "theirs");
        }
        // What the next save will compare with is the file just written.
        struct stat st {};
        ASSERT_EQ(::stat(home.workbook().c_str(), &st), 0);
        const std::string written = slurp(home.workbook());
        EXPECT_EQ(saved.on_disk, (OnDisk{stamp_of(st), digest_of(as_bytes(written))}));

        const bool kept_aside = c.found == Found::OtherHistory;
        EXPECT_EQ(saved.kept_as, kept_aside ? std::optional<std::string>(kept) : std::nullopt);
        const std::vector<std::string> names = kept_aside
                                                   ? std::vector<std::string>{"workbook.automerge", kept}
                                                   : std::vector<std::string>{"workbook.automerge"};
        EXPECT_EQ(names_in(home.dir()), names);
        if (c.kept_a1) {
            EXPECT_EQ(text_at(*load_file(home.dir() / kept), "A1"), c.kept_a1);
        }
    }
}

// At a quit with every change saved, the check writes only when the file is not what the last
// save left; a file that was never there is not looked for.
TEST(SaveWorker, ACheckWritesOnlyWhatIsMissing) {
    DataHome home;
    crdt::Document live = workbook_with("ours");
    const Saved first = save_checked(home.workbook(), live, OnDisk{});
    ASSERT_EQ(first.error, std::nullopt);

    const Saved quiet = save_checked(home.workbook(), live, first.on_disk, true);
    EXPECT_EQ(quiet.error, std::nullopt);
    EXPECT_EQ(quiet.found, Found::Ours);
    EXPECT_EQ(quiet.on_disk, first.on_disk) << "the same file, not written again";

    fs::remove_all(home.root / "orvu");
    const Saved rewritten = save_checked(home.workbook(), live, first.on_disk, true);
    EXPECT_EQ(rewritten.error, std::nullopt);
    EXPECT_EQ(rewritten.found, Found::Missing);
    EXPECT_EQ(text_at(*load_file(home.workbook()), "A1"), "ours");

    fs::remove_all(home.root / "orvu");
    const Saved never = save_checked(home.workbook(), live, OnDisk{}, true);
    EXPECT_EQ(never.found, Found::Ours);
    EXPECT_FALSE(fs::exists(home.root / "orvu"));
}

// Nothing is written that the reader would refuse at the next start: not the workbook, not a
// recovery file. The previous save stays as it was.
TEST(SaveWorker, NothingOverTheReadersLimitIsWritten) {
    DataHome home;
    crdt::Document live = workbook_with("ours");
    ASSERT_EQ(save_checked(home.workbook(), live, OnDisk{}).error, std::nullopt);
    const std::string before = slurp(home.workbook());
    put_text(live, "A2", "more");
    const std::uint64_t limit = before.size();
    ASSERT_GT(live.save().size(), limit);

    const Saved refused = save_checked(home.workbook(), live, std::nullopt, false, limit);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_TRUE(refused.error->starts_with("the workbook takes ")) << *refused.error;
    EXPECT_EQ(slurp(home.workbook()), before);
    EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});

    const crdt::Bytes bytes = live.save();
    const auto recovered =
        write_recovery_file(bytes, {home.recovery_dir()}, std::chrono::system_clock::now(), limit);
    ASSERT_FALSE(recovered.has_value());
    EXPECT_TRUE(recovered.error().starts_with("the workbook takes ")) << recovered.error();
    EXPECT_FALSE(fs::exists(home.recovery_dir()) && !fs::is_empty(home.recovery_dir()));
    EXPECT_TRUE(
        write_recovery_file(bytes, {home.recovery_dir()}, std::chrono::system_clock::now(), bytes.size())
            .has_value());
}

} // namespace
} // namespace plenko::persist
