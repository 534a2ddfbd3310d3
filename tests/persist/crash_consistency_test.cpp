#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
        auto [tx, rx] = orvu_ui::channel::bounded<PersistenceResult>();
        run_save_job(SaveJob{std::move(tx), path, doc.fork(), doc.heads(), generation});
        auto got = rx.try_recv();
        if (!got.value || std::get<Saved>(*got.value).error) ::_exit(5);
        ++n;
        if (::write(report, &n, sizeof n) != sizeof n) ::_exit(6);
    }
}

// The last state a child reported, or `fallback` when it reported none.
std::uint64_t last_report(int fd, std::uint64_t fallback) {
    std::uint64_t value = 0;
    while (::read(fd, &value, sizeof value) == sizeof value)
        fallback = value;
    return fallback;
}

TEST(CrashConsistency, KilledSavesLeaveTheOldOrTheNewWorkbook) {
    DataHome home;
    const fs::path path = home.workbook();
    fs::create_directories(home.dir());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 15000);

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
        ::usleep(static_cast<useconds_t>(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int wstatus = 0;
        ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the child stopped by itself: " << WEXITSTATUS(wstatus);
        const std::uint64_t reported = last_report(fds[0], on_disk);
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
