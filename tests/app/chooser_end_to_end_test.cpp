// Imports and exports through the real desktop portal's file chooser (a fake portal on a private
// session bus: run_with_fake_chooser.sh, CTest app.chooser_fake) and the real worker threads;
// the exported files are read back by Gnumeric's ssconvert.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/orvu_ui/state.hpp"
#include "src/actions/encoding.hpp"
#include "src/app/refresh.hpp"
#include "src/app/typed_operations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/workbook.hpp"
#include "src/interchange/csv.hpp"
#include "src/model/cell_coord.hpp"
#include "tests/interchange/zip_test_util.hpp"

namespace plenko::app {
namespace {

namespace fs = std::filesystem;
using interchange::InterchangeFormat;
using orvu_ui::widget::BeginResult;
using orvu_ui::widget::OperationOutcome;
using orvu_ui::widget::OpId;
using orvu_ui::widget::OpKind;

const fs::path FIXTURES = fs::path(PLENKO_FIXTURES_DIR) / "interchange";

std::string read_all(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ChooserEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *mode = std::getenv("PLENKO_CHOOSER_TEST");
        if (!mode || std::string(mode) != "fake")
            GTEST_SKIP() << "runs under dbus-run-session with the fake portal (CTest app.chooser_fake)";
        dir = fs::temp_directory_path() / ("plenko-chooser-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(frames_until([&] { return app.life.workbook_open; }));
    }
    void TearDown() override { fs::remove_all(dir); }

    // What the chooser answers next: a path, or "cancel".
    static void choose(const std::string &answer) {
        std::ofstream(std::getenv("FAKE_CHOOSER_ANSWER"), std::ios::trunc) << answer;
    }

    // Runs frames until the condition holds; `frames` counts them.
    template <class F> bool frames_until(F &&done) {
        for (int i = 0; i < 5000; ++i) {
            app.poll_frame(state);
            ++frames;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // A framework operation from begin to its collected outcome.
    OperationOutcome run_operation(const actions::PlenkoOperation &op) {
        OpId id{};
        id[0] = ++next_id;
        EXPECT_EQ(
            app.begin_operation(id, OpKind::Effect,
                                actions::encode_typed_operation(actions::OPERATION_TYPE_ID, op).value()),
            BeginResult::pending());
        std::optional<OperationOutcome> outcome;
        EXPECT_TRUE(frames_until([&] { return (outcome = app.poll_operation(id, false)).has_value(); }))
            << app.status.status;
        return outcome.value_or(OperationOutcome::failed("test", "no outcome", false));
    }

    // A File menu chooser, run until its job has ended (the status no longer says it is busy).
    void run_menu_import(InterchangeFormat format) {
        ASSERT_TRUE(begin_import_pick(app, format));
        seen_running = false;
        ASSERT_TRUE(frames_until([&] {
            if (app.status.status.starts_with("Importing .")) seen_running = true;
            return !interchange::interchange_busy(app.interchange);
        }));
    }

    // The display text of a cell of the named sheet, as the view model has it.
    std::string shown(const std::string &sheet, std::string_view a1) {
        auto at = model::parse_a1(a1).value();
        for (const auto &record : app.view.sheet_records) {
            if (record.name != sheet) continue;
            for (const auto &c : record.cells)
                if (c.col == at.col && c.row == at.row) return c.display;
            return "";
        }
        return "<no sheet " + sheet + ">";
    }

    PlenkoApp app;
    orvu_ui::state::State state;
    fs::path dir;
    int frames = 0;
    bool seen_running = false;
    std::uint8_t next_id = 0;
};

// Gnumeric recalculates a file and writes each sheet as CSV (from the sheet's used range's
// top-left cell on). Each sheet from `first_sheet` on must read back as it is shown here: texts
// exactly, numbers within a relative tolerance, an error as an error (the two programs' function
// sets differ, and so do their error kinds). Cells with a number format other than Text are left
// out: Gnumeric writes some of them as plain numbers and others in its own date style.
void expect_gnumeric_reads(const PlenkoApp &app, crdt::Document &doc, const fs::path &file,
                           std::size_t first_sheet, std::size_t sheets) {
    const char *ss = std::getenv("SSCONVERT");
    std::string pattern = (file.parent_path() / (file.stem().string() + "_%n.csv")).string();
    std::string cmd = std::string(ss ? ss : "ssconvert") + " --recalc -S '" + file.string() + "' '" +
                      pattern + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::size_t compared = 0;
    for (std::size_t s = 0; s < sheets; ++s) {
        auto identity = doc::sheet_identity(doc, first_sheet + s);
        ASSERT_TRUE(identity);
        auto record = *std::ranges::find(app.view.sheet_records, *identity, &SheetRecord::identity);
        auto view = doc::read_sheet(doc, first_sheet + s, effective_currency(app));
        SCOPED_TRACE(file.filename().string() + " " + record.name);
        fs::path csv = file.parent_path() / (file.stem().string() + "_" + std::to_string(s) + ".csv");
        auto grid = interchange::parse_csv(read_all(csv), "x");
        ASSERT_TRUE(grid) << grid.error();
        std::uint32_t top = UINT32_MAX, left = UINT32_MAX;
        for (const auto &c : record.cells) {
            top = std::min(top, c.row);
            left = std::min(left, c.col);
        }
        for (const auto &c : record.cells) {
            SCOPED_TRACE(model::format_a1(c.col, c.row));
            const auto *theirs = grid->find({c.row - top, c.col - left});
            std::string got = theirs ? theirs->text : "";
            if (c.display.starts_with("#")) {
                EXPECT_TRUE(got.starts_with("#")) << got;
                continue;
            }
            auto format = view.formats.find({c.col, c.row});
            if (format != view.formats.end() && format->second.kind != model::FormatKind::Text) continue;
            char *end = nullptr;
            double a = std::strtod(c.display.c_str(), &end);
            bool a_num = !c.display.empty() && *end == '\0';
            double b = std::strtod(got.c_str(), &end);
            bool b_num = !got.empty() && *end == '\0';
            if (a_num && b_num)
                EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(a)));
            else
                EXPECT_EQ(c.display, got);
            ++compared;
        }
    }
    EXPECT_GT(compared, 10u * sheets / 2);
}

TEST_F(ChooserEndToEnd, ImportExportCancelAndRefusals) {
    const std::vector<std::string> start = doc::read_sheet_names(state.document());

    // Cancel in the chooser: nothing changes.
    auto heads = state.document().heads();
    choose("cancel");
    EXPECT_EQ(run_operation(actions::ImportXlsx{}),
              OperationOutcome::cancelled("spreadsheet file selection was cancelled"));
    EXPECT_EQ(state.document().heads(), heads);

    // LibreOffice's XLSX through the framework's lifecycle, its ODS through the File menu's chooser.
    choose((FIXTURES / "libreoffice_basic.xlsx").string());
    EXPECT_EQ(run_operation(actions::ImportXlsx{}), OperationOutcome::completed());
    // Its formula of the Other sheet comes in as the value LibreOffice stored for it.
    EXPECT_EQ(app.status.status, "Imported 42 cells from .xlsx libreoffice_basic.xlsx; 1 formula that refers "
                                 "to another sheet was imported as its value");
    choose((FIXTURES / "libreoffice_basic.ods").string());
    run_menu_import(InterchangeFormat::Ods);
    EXPECT_TRUE(app.status.status.starts_with("Imported ")) << app.status.status;
    auto csv = dir / "people.csv";
    std::ofstream(csv) << "name,age,double\nAda,36,=B2*2\nGrace,85.5,=B3*2\n";
    choose(csv.string());
    EXPECT_EQ(run_operation(actions::ImportCsv{}), OperationOutcome::completed());

    auto names = doc::read_sheet_names(state.document());
    ASSERT_EQ(names.size(), start.size() + 7);
    EXPECT_EQ(names.back(), "people");
    for (const std::string &sheet : {names[start.size()], names[start.size() + 3]}) {
        SCOPED_TRACE(sheet);
        EXPECT_EQ(shown(sheet, "B2"), "7");
        EXPECT_EQ(shown(sheet, "B10"), "9.5");
        EXPECT_EQ(shown(sheet, "B20"), "big");
    }
    EXPECT_EQ(shown("people", "C3"), "171");

    // Exports: the active sheet as CSV, every sheet as XLSX and ODS.
    for (auto [op, name] : {std::pair<actions::PlenkoOperation, std::string>{actions::ExportCsv{}, "out.csv"},
                            {actions::ExportXlsx{}, "out.xlsx"},
                            {actions::ExportOds{}, "out.ods"}}) {
        SCOPED_TRACE(name);
        choose((dir / name).string());
        EXPECT_EQ(run_operation(op), OperationOutcome::completed());
        EXPECT_EQ(app.status.status,
                  "Exported ." + fs::path(name).extension().string().substr(1) + " to " + name);
        if (name == "out.csv")
            expect_gnumeric_reads(app, state.document(), dir / name, names.size() - 1, 1);
        else
            expect_gnumeric_reads(app, state.document(), dir / name, 0, names.size());
    }

    // Refused sources: the reader's message, frames running while the worker reads.
    heads = state.document().heads();
    auto big = dir / "big.csv";
    std::ofstream(big).close();
    fs::resize_file(big, 64ull * 1024 * 1024 + 1);
    choose(big.string());
    run_menu_import(InterchangeFormat::Csv);
    EXPECT_EQ(app.status.status,
              "Spreadsheet .csv operation failed: big.csv is larger than the 64 MiB import limit");
    auto bomb = dir / "bomb.xlsx";
    std::ofstream(bomb, std::ios::binary)
        << interchange::testing::make_xlsx({{"S", std::string(130 * 1024 * 1024, ' ')}});
    choose(bomb.string());
    frames = 0;
    run_menu_import(InterchangeFormat::Xlsx);
    EXPECT_TRUE(seen_running);
    EXPECT_GT(frames, 1);
    EXPECT_EQ(
        app.status.status,
        "Spreadsheet .xlsx operation failed: the file unpacks to more than 128 MiB, above the import limit");
    EXPECT_EQ(state.document().heads(), heads);
}

} // namespace
} // namespace plenko::app
