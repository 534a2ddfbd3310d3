#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>

#include "src/persist/save_worker.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::persist {
namespace {

using namespace testing;

// The workbook of state n holds "n" = n and the cells c0 .. c{n-1}.
std::optional<std::uint64_t> state_of(const crdt::Document &doc) {
    auto v = doc.get(crdt::ObjId::root(), "n");
    if (!v || !*v || !(*v)->scalar() || !(*v)->scalar()->get_if<std::uint64_t>()) return std::nullopt;
    const std::uint64_t n = *(*v)->scalar()->get_if<std::uint64_t>();
    auto keys = doc.length(crdt::ObjId::root());
    if (!keys || *keys != n + 1) return std::nullopt;
    return n;
}

// What a child tells after each completed save.
struct Report {
    std::uint64_t state = 0;
    std::uint64_t save_us = 0; // how long the save took
};

// Saves one more state after another, reporting each completed save on `report`, until killed.
[[noreturn]] void save_forever(const fs::path &path, int report) {
    crdt::Document doc;
    if (fs::exists(path)) {
        auto loaded = load_file(path);
        if (!loaded) ::_exit(3);
        doc = std::move(*loaded);
    }
    std::uint64_t n = fs::exists(path) ? state_of(doc).value_or(0) : 0;
    for (std::uint64_t generation = 1;; ++generation) {
        const std::string cell(48, static_cast<char>('a' + n % 26));
        if (!doc.put(crdt::ObjId::root(), "c" + std::to_string(n), crdt::Scalar::str(cell)) ||
            !doc.put(crdt::ObjId::root(), "n", crdt::Scalar::uint(n + 1)))
            ::_exit(4);
        doc.commit();
        const auto start = std::chrono::steady_clock::now();
        auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
        run_save_job(SaveJob{std::move(tx), path, doc.fork(), doc.heads(), generation});
        auto got = rx.try_recv();
        if (!got.value || std::get<Saved>(*got.value).error) ::_exit(5);
        ++n;
        const Report r{n, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                         std::chrono::steady_clock::now() - start)
                                                         .count())};
        if (::write(report, &r, sizeof r) != sizeof r) ::_exit(6);
    }
}

// Reads one report, waiting at most ten seconds; none when the child is gone or silent.
std::optional<Report> next_report(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 10000) != 1) return std::nullopt;
    Report r;
    if (::read(fd, &r, sizeof r) != sizeof r) return std::nullopt;
    return r;
}

// The last state a child reported before it died, or `fallback` when it reported none.
std::uint64_t last_report(int fd, std::uint64_t fallback) {
    Report r;
    while (::read(fd, &r, sizeof r) == sizeof r)
        fallback = r.state;
    return fallback;
}

TEST(CrashConsistency, KilledSavesLeaveTheOldOrTheNewWorkbook) {
    DataHome home;
    const fs::path path = home.workbook();
    fs::create_directories(home.dir());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // The kill comes after none or one completed save of the child, then at a random moment within
    // about one and a half saves' time as the children measure it, so that slow disks are hit as
    // well as fast ones.
    std::uniform_int_distribution<int> saves_first(0, 1);
    std::uniform_real_distribution<double> fraction(0.0, 1.5);
    double save_us = 2000;

    std::uint64_t on_disk = 0;
    std::set<std::string> child_temps; // temporary names any killed child may have left
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            save_forever(path, fds[1]);
        }
        ::close(fds[1]);
        std::uint64_t seen = on_disk;
        for (int k = saves_first(rng); k > 0; --k) {
            const auto report = next_report(fds[0]);
            ASSERT_TRUE(report.has_value()) << "the child stopped saving";
            seen = report->state;
            save_us = 0.8 * save_us + 0.2 * static_cast<double>(report->save_us);
        }
        ::usleep(static_cast<useconds_t>(fraction(rng) * save_us));
        ::kill(pid, SIGKILL);
        int wstatus = 0;
        ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the child stopped by itself: " << WEXITSTATUS(wstatus);
        const std::uint64_t reported = last_report(fds[0], seen);
        ::close(fds[0]);

        std::uint64_t now_on_disk = 0;
        if (fs::exists(path)) {
            auto doc = load_file(path);
            ASSERT_TRUE(doc.has_value()) << "the workbook file does not load";
            const auto state = state_of(*doc);
            ASSERT_TRUE(state.has_value()) << "the workbook holds a mixed state";
            now_on_disk = *state;
        }
        // The last completed save, or the one whose rename landed just before the kill.
        ASSERT_TRUE(now_on_disk == reported || now_on_disk == reported + 1)
            << now_on_disk << " on disk after reports up to " << reported;
        on_disk = now_on_disk;

        const std::string own_prefix = ".workbook.automerge-" + std::to_string(pid) + "-";
        for (const std::string &name : names_in(home.dir())) {
            if (name == "workbook.automerge" || child_temps.contains(name)) continue;
            ASSERT_TRUE(name.starts_with(own_prefix) && name.ends_with(".tmp")) << "unexpected file " << name;
            child_temps.insert(name);
        }
    }
    EXPECT_GT(on_disk, 0u);

    // A later save removes nothing but its own temporary name.
    const std::vector<std::string> before = names_in(home.dir());
    auto doc = load_file(path);
    ASSERT_TRUE(doc.has_value());
    put_text(*doc, "later", "save");
    auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
    run_save_job(SaveJob{std::move(tx), path, doc->fork(), doc->heads(), 1});
    EXPECT_EQ(std::get<Saved>(*rx.try_recv().value).error, std::nullopt);
    EXPECT_EQ(names_in(home.dir()), before);
}

} // namespace
} // namespace plenko::persist
