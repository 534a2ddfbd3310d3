// The interchange worker on real files: imports of files other programs made, exports read back
// with our own readers, refused files, temporary names and publication.
#include "src/interchange/interchange_job.hpp"

#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "src/interchange/workbook_import.hpp"
#include "src/model/text.hpp"

namespace plenko::interchange {
namespace {

namespace fs = std::filesystem;

// Fixture files for the import cases, found under the source folder whose path the build passes in
// as PLENKO_SOURCE_DIR.
const fs::path FIXTURES = fs::path(PLENKO_SOURCE_DIR) / "tests/fixtures/interchange";

// Each instance gets a fresh folder named by process id and a counter, so test processes and
// several folders in one test never share a path. The folder and everything in it are removed on
// destruction.
struct TempDir {
    fs::path path;
    TempDir() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("plenko-job-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    // The names are sorted so tests can compare the listing with a literal vector, whatever order
    // the directory returns.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto &e : fs::directory_iterator(path))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

void write_file(const fs::path &p, const std::string &bytes) {
    // The stream is a temporary, so it is flushed and closed before the function returns and the
    // file can be read at once. Binary mode keeps the bytes exactly as given.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read_all(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the worker body on this thread, so by the time the call returns its single result is
// already in the channel and try_recv does not wait. The job's last field, the set of the
// program's own files, is left empty here, so no destination is refused for being one of them.
InterchangeResult run_job(bool is_export, InterchangeFormat format, fs::path path,
                          std::vector<doc::SheetView> sheets = {}, std::uint64_t request_id = 7) {
    auto [tx, rx] = orvu_ui::channel::bounded<InterchangeResult>();
    run_interchange_job(
        {std::move(tx), std::move(path), std::move(sheets), request_id, is_export, format, {}});
    auto got = rx.try_recv();
    EXPECT_EQ(got.status, orvu_ui::channel::RecvStatus::Value);
    return std::move(*got.value);
}

// The view's third member is left empty.
doc::SheetView view(std::string name, std::map<model::CellCoord, std::string> raw) {
    return {std::move(name), std::move(raw), {}};
}

TEST(InterchangeJob, ImportsFilesOfEveryFormat) {
    TempDir dir;
    // The CSV sheet takes its name from the file name without the extension.
    write_file(dir.path / "people.csv", "name,age\nAda,36\n");
    struct Case {
        fs::path path;
        InterchangeFormat format;
        std::size_t sheets;
        std::string first_name;
        std::string b2;
    };
    for (const Case &c : {Case{dir.path / "people.csv", InterchangeFormat::Csv, 1, "people", "36"},
                          Case{FIXTURES / "libreoffice_basic.xlsx", InterchangeFormat::Xlsx, 3, "Data", "7"},
                          Case{FIXTURES / "libreoffice_basic.ods", InterchangeFormat::Ods, 3, "Data", "7"}}) {
        SCOPED_TRACE(c.path.string());
        // Every import must echo the request back unchanged: its direction, format, request id and
        // path.
        auto r = run_job(false, c.format, c.path);
        EXPECT_FALSE(r.is_export);
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.request_id, 7u);
        EXPECT_EQ(r.path, c.path);
        ASSERT_TRUE(r.output) << r.output.error();
        // An import's output holds the sheet grids. Cell {1,1} is B2, which here is 36 from the
        // CSV's second line.
        auto &grids = std::get<std::vector<SheetGrid>>(*r.output);
        ASSERT_EQ(grids.size(), c.sheets);
        EXPECT_EQ(grids[0].name(), c.first_name);
        ASSERT_NE(grids[0].find({1, 1}), nullptr);
        EXPECT_EQ(grids[0].find({1, 1})->text, c.b2);
    }
}

TEST(InterchangeJob, RefusedSourcesGiveTheReasonAndNoGrids) {
    TempDir dir;
    // Exactly 64 MiB is read (and then refused by the CSV reader's cell limit); one byte more is
    // refused before it is read (a sparse file: nothing of it is written).
    const std::uint64_t mib64 = 64ull * 1024 * 1024;
    // Alternating 'a' and newline makes 32 Mi one-cell lines in exactly 64 MiB, far over the
    // 65536-cell limit.
    auto exact = dir.path / "exact.csv";
    std::string lines(mib64, '\n');
    for (std::size_t i = 0; i < lines.size(); i += 2)
        lines[i] = 'a';
    write_file(exact, lines);
    auto over = dir.path / "over.csv";
    write_file(over, "");
    // resize_file lengthens the empty file without writing any data.
    fs::resize_file(over, mib64 + 1);
    auto damaged = dir.path / "damaged.xlsx";
    std::string xlsx = read_all(FIXTURES / "libreoffice_basic.xlsx");
    // Only the first half of a valid xlsx is kept, so the archive is cut short.
    write_file(damaged, xlsx.substr(0, xlsx.size() / 2));
    fs::create_directory(dir.path / "folder.csv");

    struct Case {
        fs::path path;
        InterchangeFormat format;
        std::string error;
    };
    // The damaged case expects exactly what import_xlsx itself reports, so the job must pass the
    // reader's message through unchanged. The other messages name the file only, without its
    // folder.
    const Case cases[] = {
        {dir.path / "missing.csv", InterchangeFormat::Csv,
         "cannot inspect missing.csv: No such file or directory"},
        {dir.path / "folder.csv", InterchangeFormat::Csv, "the selected path is not a regular file"},
        {"/dev/null", InterchangeFormat::Csv, "the selected path is not a regular file"},
        {over, InterchangeFormat::Csv, "over.csv is larger than the 64 MiB import limit"},
        {exact, InterchangeFormat::Csv, "more than 65536 populated cells"},
        {FIXTURES / "libreoffice_password.ods", InterchangeFormat::Ods, "the workbook is password protected"},
        {damaged, InterchangeFormat::Xlsx, import_xlsx(damaged).error()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.string());
        auto r = run_job(false, c.format, c.path);
        ASSERT_FALSE(r.output);
        // Guards the damaged case: an empty expected text would make the comparison prove little.
        EXPECT_FALSE(c.error.empty());
        EXPECT_EQ(r.output.error(), c.error);
    }
}

TEST(InterchangeJob, ExportsReadBackWithTheReadersAndLeaveOnlyTheDestination) {
    // View keys give the column first, so {0,1} is A2 and holds 4. B2's formula =A2*2 therefore
    // reads back as 8.
    const std::vector<doc::SheetView> sheets = {
        view("Data", {{{0, 0}, "label"}, {{0, 1}, "4"}, {{1, 1}, "=A2*2"}}),
        view("Second", {{{2, 3}, "x"}}),
    };
    for (auto format : {InterchangeFormat::Csv, InterchangeFormat::Xlsx, InterchangeFormat::Ods}) {
        SCOPED_TRACE(std::string(format_extension(format)));
        TempDir dir;
        // A missing folder on the way is created.
        auto dest = dir.path / "sub" / ("out." + std::string(format_extension(format)));
        auto r = run_job(true, format, dest,
                         format == InterchangeFormat::Csv ? std::vector{sheets[0]} : sheets, 42);
        ASSERT_TRUE(r.output) << r.output.error();
        // An export's output is a temporary file in the destination's folder. Its name is "." +
        // the destination's name + ".orvu-export-" + the request id + "-". The destination itself
        // does not exist until publication.
        auto temp = std::get<fs::path>(*r.output);
        EXPECT_EQ(temp.parent_path(), dest.parent_path());
        EXPECT_TRUE(temp.filename().string().starts_with(".out." + std::string(format_extension(format)) +
                                                         ".orvu-export-42-"));
        EXPECT_FALSE(fs::exists(dest));

        ASSERT_TRUE(publish_export_file(temp, dest));
        EXPECT_FALSE(fs::exists(temp));
        // After publication the folder holds the destination and nothing else: its first entry is
        // the destination, and it has exactly one entry.
        EXPECT_EQ(fs::directory_iterator(dest.parent_path())->path(), dest);
        EXPECT_EQ(std::distance(fs::directory_iterator(dest.parent_path()), fs::directory_iterator()), 1);

        auto back = import_source_file(dest, format);
        ASSERT_TRUE(back) << back.error();
        // CSV reads back only the computed 8. The other formats also keep the sheet names, the
        // formula and the second sheet. There the view's key {2,3} is found at {3,2}, because find
        // takes the row first.
        ASSERT_EQ(back->size(), format == InterchangeFormat::Csv ? 1u : 2u);
        const SheetGrid &g = (*back)[0];
        EXPECT_EQ(g.find({0, 0})->text, "label");
        EXPECT_EQ(g.find({1, 1})->text, "8");
        if (format != InterchangeFormat::Csv) {
            EXPECT_EQ(g.name(), "Data");
            EXPECT_EQ(g.find({1, 1})->formula, "=A2*2");
            EXPECT_EQ((*back)[1].name(), "Second");
            EXPECT_EQ((*back)[1].find({3, 2})->text, "x");
        }
    }
}

TEST(InterchangeJob, TemporaryNamesStayWithinNameMax) {
    // A fixed 36-character uuid makes the name lengths predictable.
    const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string long_ascii(NAME_MAX, 'a');
    std::string long_utf8;
    // Two-byte characters are added only while one more still fits, so the name never goes past
    // NAME_MAX bytes.
    while (long_utf8.size() + 2 <= NAME_MAX)
        long_utf8 += "é";
    struct Case {
        fs::path dest;
        std::uint64_t id;
        std::string want_prefix; // what of the name is kept
    };
    // A temporary name is "." + kept prefix + ".orvu-export-" + id + "-" + uuid + ".tmp". Apart
    // from the prefix it takes 1 + 13 + the id's digits + 1 + 36 + 4 bytes. UINT64_MAX has 20
    // digits, so that is 75 bytes and the prefix gets NAME_MAX - 75, which is 180 when NAME_MAX is
    // 255. With id 12 the room is rounded down to an even count, so no two-byte character is cut.
    // A name that is not valid UTF-8, or an empty name, is replaced by "workbook".
    const Case cases[] = {
        {"/d/out.csv", 3, ".out.csv.orvu-export-3-"},
        {"/d/" + long_ascii, UINT64_MAX, "." + long_ascii.substr(0, NAME_MAX - 75)},
        {"/d/" + long_utf8, 12, "." + long_utf8.substr(0, 2 * ((NAME_MAX - 1 - 13 - 2 - 1 - 36 - 4) / 2))},
        {"/d/bad\xff.csv", 1, ".workbook.orvu-export-1-"},
        {"/d/", 1, ".workbook.orvu-export-1-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dest.string());
        auto name = temporary_export_name(c.dest, c.id, uuid);
        EXPECT_LE(name.size(), std::size_t(NAME_MAX));
        EXPECT_TRUE(model::is_valid_utf8(name));
        EXPECT_TRUE(name.starts_with(c.want_prefix)) << name;
        EXPECT_TRUE(name.ends_with(".orvu-export-" + std::to_string(c.id) + "-" + uuid + ".tmp")) << name;
    }
    // An empty path and the root have no folder to hold a temporary file. A bare name means the
    // current folder.
    EXPECT_FALSE(export_directory(""));
    EXPECT_FALSE(export_directory("/"));
    EXPECT_EQ(export_directory("out.csv"), fs::path("."));

    // A destination whose own name is NAME_MAX long exports and publishes.
    TempDir dir;
    // The destination's own name already fills NAME_MAX, so the temporary name can fit only by
    // shortening it.
    auto dest = dir.path / long_ascii;
    auto temp =
        write_temporary_export(dest, InterchangeFormat::Csv, UINT64_MAX, {view("S", {{{0, 0}, "1"}})});
    ASSERT_TRUE(temp) << temp.error();
    ASSERT_TRUE(publish_export_file(*temp, dest));
    // The single cell 1 becomes the line "1\n", and only the destination is left in the folder.
    EXPECT_EQ(read_all(dest), "1\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{long_ascii});
}

// Whatever fails, the destination keeps its old bytes and no temporary file is left.
TEST(InterchangeJob, FailedExportsLeaveTheDestinationAsItWas) {
    TempDir dir;
    auto dest = dir.path / "out.csv";
    write_file(dest, "old\n");
    // A writer's failure: CSV without a sheet.
    auto r = run_job(true, InterchangeFormat::Csv, dest, {});
    ASSERT_FALSE(r.output);
    EXPECT_EQ(r.output.error(), "there is no active sheet to export");
    // A parent that is a file.
    write_file(dir.path / "plain", "");
    // Creating the folder fails, with the system's text for a path that runs through a regular
    // file.
    r = run_job(true, InterchangeFormat::Csv, dir.path / "plain" / "out.csv", {view("S", {})});
    ASSERT_FALSE(r.output);
    EXPECT_EQ(r.output.error(), "Not a directory");
    // The file is removed so the listing below shows only the untouched destination.
    fs::remove(dir.path / "plain");
    EXPECT_EQ(read_all(dest), "old\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.csv"});

    // Publication over a folder that is not empty fails and removes the temporary file.
    fs::create_directories(dir.path / "taken.csv" / "inner");
    // Writing the temporary file succeeds; only publication runs into the folder.
    auto temp = write_temporary_export(dir.path / "taken.csv", InterchangeFormat::Csv, 1, {view("S", {})});
    ASSERT_TRUE(temp);
    auto published = publish_export_file(*temp, dir.path / "taken.csv");
    ASSERT_FALSE(published);
    EXPECT_FALSE(published.error().empty());
    // The temporary file is gone, and the folder keeps its content.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.csv", "taken.csv"}));
    // The root is refused for having no parent directory, whatever "t" is.
    EXPECT_EQ(publish_export_file(dir.path / "t", "/").error(), "export destination has no parent directory");
}

// Exports never land on the program's own files, in any format: the worker refuses before it
// writes anything, and publication refuses a destination that became one since.
TEST(InterchangeJob, ExportsRefuseTheProgramsOwnFiles) {
    TempDir dir;
    const fs::path data = dir.path / "data", out = dir.path / "out";
    fs::create_directories(data);
    fs::create_directories(out);
    const fs::path workbook = data / "workbook.automerge";
    write_file(workbook, "automerge bytes");
    // A hard link gives the workbook's bytes a second name, and that name must also be recognised
    // as the workbook.
    fs::create_hard_link(workbook, out / "linked.csv");
    // The files the program owns for this workbook, passed as the job's last field.
    const persist::OwnFiles own = persist::workbook_own_files(workbook);
    const struct {
        InterchangeFormat format;
        fs::path dest;
        std::string error;
    } cases[] = {
        {InterchangeFormat::Csv, workbook,
         "workbook.automerge is the workbook Plenko has open; export to another file"},
        {InterchangeFormat::Xlsx, out / "linked.csv",
         "linked.csv is the workbook Plenko has open; export to another file"},
        {InterchangeFormat::Ods, data / ".workbook.automerge.lock",
         ".workbook.automerge.lock is a file Plenko keeps beside its workbook; export to another file"},
    };
    for (const auto &c : cases) {
        auto [tx, rx] = orvu_ui::channel::bounded<InterchangeResult>();
        // The same as run_job, but with the own-files set filled in.
        run_interchange_job({std::move(tx), c.dest, {view("S", {{{0, 0}, "1"}})}, 3, true, c.format, own});
        auto got = rx.try_recv();
        ASSERT_EQ(got.status, orvu_ui::channel::RecvStatus::Value);
        ASSERT_FALSE(got.value->output) << c.dest;
        EXPECT_EQ(got.value->output.error(), c.error);
    }
    EXPECT_EQ(read_all(workbook), "automerge bytes");
    // The link count is still 2 and neither folder has a temporary file, so nothing was written or
    // replaced.
    EXPECT_EQ(fs::hard_link_count(workbook), 2u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"data", "out"}));

    // Staged while the destination was another file; by the commit it is a link to the workbook.
    const fs::path dest = out / "later.csv";
    auto temp = write_temporary_export(dest, InterchangeFormat::Csv, 4, {view("S", {{{0, 0}, "1"}})});
    ASSERT_TRUE(temp);
    // The symlink appears after staging, so only the check at publication can catch it.
    fs::create_symlink(workbook, dest);
    auto published = publish_export_file(*temp, dest, own);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error(), "later.csv is the workbook Plenko has open; export to another file");
    // The refused temporary file is removed, and the symlink stays as it was.
    EXPECT_FALSE(fs::exists(*temp));
    EXPECT_EQ(read_all(workbook), "automerge bytes");
    EXPECT_TRUE(fs::is_symlink(dest));
}

// A worker whose result nobody waits for any more removes its temporary file.
TEST(InterchangeJob, UnsentExportRemovesItsTemporaryFile) {
    TempDir dir;
    auto [tx, rx] = orvu_ui::channel::bounded<InterchangeResult>();
    { auto gone = std::move(rx); }
    run_interchange_job({std::move(tx),
                         dir.path / "out.csv",
                         {view("S", {{{0, 0}, "1"}})},
                         1,
                         true,
                         InterchangeFormat::Csv,
                         {}});
    // Neither the temporary file nor the destination remains.
    EXPECT_TRUE(dir.names().empty());
}

} // namespace
} // namespace plenko::interchange
