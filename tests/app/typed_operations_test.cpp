// Typed operations driven through the widget's begin / perform / poll, with a fake chooser and a
// fake launcher: the test decides when a chooser answers and when a worker runs.
#include "src/app/typed_operations.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/orvu_ui/state.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/encoding.hpp"
#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::app {
namespace {

namespace fs = std::filesystem;
using interchange::InterchangeFormat;
using interchange::InterchangeJob;
using orvu_ui::portal::PickReply;
using orvu_ui::widget::BeginResult;
using orvu_ui::widget::OperationOutcome;
using orvu_ui::widget::OpId;
using orvu_ui::widget::OpKind;
using orvu_ui::widget::PerformResult;

// value() assumes the operation always encodes under OPERATION_TYPE_ID.
orvu_actions::action::EncodedAction encoded(const actions::PlenkoOperation &op) {
    return actions::encode_typed_operation(actions::OPERATION_TYPE_ID, op).value();
}

// Every byte except the first is zero, so small numbers give distinct ids; begin_view always uses
// 99.
OpId op_id(std::uint8_t n) {
    OpId id{};
    id[0] = n;
    return id;
}

// The sample workbook (Budget, Sales) open in shot mode, so nothing is saved.
struct Harness {
    PlenkoApp app;
    // Owns the document that doc() returns and that poll_frame updates.
    orvu_ui::state::State state;
    // Jobs are queued here rather than run, and run_worker runs one of them when the test chooses.
    std::vector<InterchangeJob> launched;
    // Holds the sending end of each fake chooser's channel; answer replies on the newest one.
    std::vector<orvu_ui::channel::Sender<PickReply>> pickers;
    // Records each chooser request's title, so a test can check which chooser opened.
    std::vector<std::string> picker_titles;
    fs::path dir;

    Harness() {
        // The directory name carries the process id so that parallel test processes do not share
        // files, and it is emptied before use.
        dir = fs::temp_directory_path() / ("plenko-typed-ops-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        app.life.shot_mode = true;
        // The first frame runs before the fakes are assigned; the assignments below then take the
        // place of whatever launch and send_picker the app had.
        app.poll_frame(state);
        app.interchange.launch = [this](InterchangeJob job) -> std::expected<void, std::string> {
            launched.push_back(std::move(job));
            return {};
        };
        // Each chooser request gets a bounded channel. The app keeps the receiver and the test
        // keeps the sender, so nothing answers until answer is called.
        app.interchange.send_picker = [this](orvu_ui::portal::PickRequest request) {
            picker_titles.push_back(request.title());
            auto [tx, rx] = orvu_ui::channel::bounded<PickReply>();
            pickers.push_back(std::move(tx));
            return std::move(rx);
        };
    }
    ~Harness() { fs::remove_all(dir); }

    crdt::Document &doc() { return state.document(); }
    void frame() { app.poll_frame(state); }
    // Requires exactly one queued job. It clears the queue and then runs that job on the test
    // thread, so its result is waiting for the next frame.
    void run_worker() {
        ASSERT_EQ(launched.size(), 1u);
        auto job = std::move(launched.front());
        launched.clear();
        interchange::run_interchange_job(std::move(job));
    }
    // try_send answers the most recent chooser only.
    void answer(PickReply reply) {
        ASSERT_FALSE(pickers.empty());
        pickers.back().try_send(std::move(reply));
    }
    std::vector<std::string> sheets() { return doc::read_sheet_names(doc()); }
    // Effect operations take id n, and view operations all share id 99.
    BeginResult begin(std::uint8_t n, const actions::PlenkoOperation &op) {
        return app.begin_operation(op_id(n), OpKind::Effect, encoded(op));
    }
    BeginResult begin_view(const actions::PlenkoOperation &op) {
        return app.begin_operation(op_id(99), OpKind::View, encoded(op));
    }
    fs::path write(const std::string &name, const std::string &text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
};

const std::vector<std::string> SAMPLE = {"Budget", "Sales"};

TEST(TypedOperations, ImportWithAPathIsQueuedStagedCommittedAndCollected) {
    Harness h;
    auto csv = h.write("people.csv", "name,age\nAda,36\n");
    // Begin only queues the import: the job reaches the launcher on the next frame.
    EXPECT_EQ(h.begin(1, actions::ImportCsv{csv.string()}), BeginResult::pending());
    EXPECT_TRUE(h.launched.empty()); // the next update starts it
    h.frame();
    EXPECT_EQ(h.app.status.status, "Importing .csv…");
    h.run_worker();
    // The frame after the worker finishes stages the result. The sheet list is unchanged and
    // polling gives nothing yet.
    h.frame();
    EXPECT_EQ(h.app.status.status, "Spreadsheet import is ready to apply");
    EXPECT_EQ(h.sheets(), SAMPLE); // staged, not applied
    EXPECT_EQ(h.app.poll_operation(op_id(1), false), std::nullopt);
    // The next frame commits the import. The new sheet is named after the file stem and made
    // active at index 2. The 4 cells are two rows by two columns. The outcome is reported once and
    // polling it again gives nothing.
    h.frame();
    EXPECT_EQ(h.sheets(), (std::vector<std::string>{"Budget", "Sales", "people"}));
    EXPECT_EQ(h.app.view.active_sheet, 2u);
    EXPECT_EQ(h.app.status.status, "Imported 4 cells from .csv people.csv");
    EXPECT_EQ(h.app.poll_operation(op_id(1), false), OperationOutcome::completed());
    EXPECT_EQ(h.app.poll_operation(op_id(1), false), std::nullopt);
}

// Results that need reading stand until the user's next edit or command, however many frames
// (and saves) pass; a routine result fades as before.
TEST(TypedOperations, ImportResultsThatNeedReadingStay) {
    // The xlsx fixture is found under PLENKO_FIXTURES_DIR and is used by its absolute path.
    const fs::path fixtures = fs::path(PLENKO_FIXTURES_DIR) / "interchange";
    // stays is whether file_warning should hold the message, and ended_by_edit chooses whether an
    // edit or a view command clears it.
    struct Case {
        std::string file;
        bool xlsx;
        std::string status;
        bool stays;
        bool ended_by_edit;
    };
    const Case cases[] = {
        {"not-a-zip.xlsx", true,
         "Spreadsheet .xlsx operation failed: the file is not a valid XLSX file: Not a zip archive", true,
         true},
        {(fixtures / "libreoffice_basic.xlsx").string(), true,
         "Imported 42 cells from .xlsx libreoffice_basic.xlsx; 1 formula that refers to another sheet "
         "was imported as its value",
         true, false},
        {"people.csv", false, "Imported 4 cells from .csv people.csv", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Harness h;
        // Both local files are written in every harness, so any case can find its own file.
        h.write("not-a-zip.xlsx", "plain text, no archive");
        h.write("people.csv", "name,age\nAda,36\n");
        const std::string path = fs::path(c.file).is_absolute() ? c.file : (h.dir / c.file).string();
        const actions::PlenkoOperation op =
            c.xlsx ? actions::PlenkoOperation(actions::ImportXlsx{path}) : actions::ImportCsv{path};
        EXPECT_EQ(h.begin(1, op), BeginResult::pending());
        h.frame();
        h.run_worker();
        // Three frames with polls collect the outcome. Five more frames then show that the message
        // is still the status and the status line.
        for (int i = 0; i < 3; ++i) {
            h.frame();
            (void)h.app.poll_operation(op_id(1), false);
        }
        for (int i = 0; i < 5; ++i)
            h.frame();
        EXPECT_EQ(h.app.status.status, c.status);
        EXPECT_EQ(h.app.status.status_line, c.status);
        EXPECT_EQ(h.app.status.file_warning.has_value(), c.stays) << "the pill stays";
        if (!c.stays) continue;
        if (c.ended_by_edit) {
            // Writing 7 into A1 of the active sheet counts as the next edit: the status returns to
            // Ready and the warning is dropped.
            const std::vector<actions::TypedCellWrite> edit{{"7", {0, 0}, model::NumberFormat::general()}};
            dispatch_or_report(h.app, h.doc(),
                               actions::set_cells_action(static_cast<actions::Index>(h.app.view.active_sheet),
                                                         active_sheet_identity(h.app, h.doc()), edit));
            h.frame();
            EXPECT_EQ(h.app.status.status, "Ready");
        } else {
            // A view operation finishes at once, and its message replaces the held warning.
            EXPECT_EQ(h.begin_view(actions::GoToCell{"C3"}), BeginResult::completed());
            h.frame();
            EXPECT_EQ(h.app.status.status, "Jumped to C3");
        }
        EXPECT_FALSE(h.app.status.file_warning.has_value());
    }
}

TEST(TypedOperations, ExportThroughTheChooserAndItsEndings) {
    enum class End { Cancelled, ChooserFailed, CancelledByFramework, Saved };
    for (End end : {End::Cancelled, End::ChooserFailed, End::CancelledByFramework, End::Saved}) {
        SCOPED_TRACE(static_cast<int>(end));
        Harness h;
        // With no path given, the export opens a chooser at once, titled "Export spreadsheet".
        EXPECT_EQ(h.begin(1, actions::ExportCsv{}), BeginResult::pending());
        EXPECT_EQ(h.picker_titles, std::vector<std::string>{"Export spreadsheet"});
        EXPECT_EQ(h.app.status.status, "Choose where to save…");
        // Another import or export is refused; a view operation is done at once and stays one.
        EXPECT_EQ(h.begin(2, actions::ImportOds{}),
                  BeginResult::failed("a spreadsheet import or export is already in progress"));
        // Polling id 99 afterwards gives nothing, because a completed view operation leaves no
        // outcome to collect.
        EXPECT_EQ(h.begin_view(actions::GoToCell{"C3"}), BeginResult::completed());
        EXPECT_EQ(h.app.poll_operation(op_id(99), false), std::nullopt);
        auto dest = h.dir / "out.csv";
        switch (end) {
        // Cancelling the chooser ends the operation as cancelled and starts no worker.
        case End::Cancelled:
            h.answer(PickReply::cancelled());
            h.frame();
            EXPECT_EQ(h.app.poll_operation(op_id(1), false),
                      OperationOutcome::cancelled("spreadsheet file selection was cancelled"));
            break;
        // A chooser failure puts the reason and the alternative in the status and fails with code
        // plenko.portal_failed. One more frame shows that the warning is still held.
        case End::ChooserFailed:
            h.answer(PickReply::failed("no portal"));
            h.frame();
            EXPECT_EQ(h.app.status.status, "File chooser unavailable: no portal. " +
                                               std::string(interchange::kChooserAlternative));
            EXPECT_EQ(h.app.poll_operation(op_id(1), false),
                      OperationOutcome::failed("plenko.portal_failed", "no portal", false));
            h.frame();
            EXPECT_TRUE(h.app.status.file_warning.has_value()) << "the failure stays";
            break;
        // Cancelling after staging ends without a file: the directory check below finds nothing,
        // not even the temporary file.
        case End::CancelledByFramework:
            h.answer(PickReply::chosen(dest));
            h.frame();
            h.run_worker();
            h.frame(); // staged: a temporary file waits beside the destination
            EXPECT_EQ(h.app.poll_operation(op_id(1), true),
                      OperationOutcome::cancelled(
                          "spreadsheet operation cancelled before it changed data or files"));
            EXPECT_EQ(h.app.status.status, "Spreadsheet operation cancelled");
            h.frame();
            break;
        // The first frame after the worker stages the export, so the poll gives nothing yet; the
        // second frame writes out.csv and completes.
        case End::Saved:
            h.answer(PickReply::chosen(dest));
            h.frame();
            h.run_worker();
            h.frame();
            EXPECT_EQ(h.app.poll_operation(op_id(1), false), std::nullopt);
            h.frame();
            EXPECT_EQ(h.app.status.status, "Exported .csv to out.csv");
            EXPECT_EQ(h.app.poll_operation(op_id(1), false), OperationOutcome::completed());
            break;
        }
        // Only a saved export leaves a file, and only at the destination.
        std::vector<fs::path> files(fs::directory_iterator(h.dir), {});
        // Of the four endings only Saved leaves a file, and it is the single file in the
        // directory.
        EXPECT_EQ(files.size(), end == End::Saved ? 1u : 0u);
        EXPECT_EQ(h.sheets(), SAMPLE);
        // The lifecycle is free again.
        EXPECT_EQ(h.begin(3, actions::ImportCsv{"x.csv"}), BeginResult::pending());
    }
}

// Only the id passed to the poll is affected, so cancelling id 2 leaves operation 1 running.
TEST(TypedOperations, CancelWhileRunningDropsTheResult) {
    Harness h;
    auto csv = h.write("a.csv", "1\n");
    ASSERT_EQ(h.begin(1, actions::ImportCsv{csv.string()}), BeginResult::pending());
    h.frame();
    EXPECT_EQ(h.app.poll_operation(op_id(2), true), std::nullopt); // another id changes nothing
    // Cancelling while the job is still queued is reported at once. The worker still runs, but its
    // result is dropped, so after two frames the sheets are unchanged.
    EXPECT_EQ(h.app.poll_operation(op_id(1), true)->kind, OperationOutcome::Kind::Cancelled);
    h.run_worker();
    h.frame();
    h.frame();
    EXPECT_EQ(h.sheets(), SAMPLE);
}

TEST(TypedOperations, PerformedAndMenuChoosersApplyAtOnce) {
    Harness h;
    // Effect operations must go through begin, not perform, and an operation sent under a kind
    // that does not match its own is refused both ways. Document kind is not handled at all.
    EXPECT_EQ(h.app.perform_operation(OpKind::Effect, encoded(actions::ExportCsv{"/tmp/x.csv"})),
              PerformResult::failed("direct spreadsheet I/O requires lifecycle dispatch"));
    EXPECT_EQ(h.app.perform_operation(OpKind::View, encoded(actions::ImportCsv{})),
              PerformResult::failed("operation kind View does not match plenko operation kind Effect"));
    EXPECT_EQ(h.app.begin_operation(op_id(1), OpKind::Effect, encoded(actions::ToggleFormulaView{})),
              BeginResult::failed("operation kind Effect does not match plenko operation kind View"));
    EXPECT_EQ(h.app.perform_operation(OpKind::Document, encoded(actions::ImportCsv{})),
              PerformResult::not_handled());

    // Performing an import with no path opens the chooser and counts as handled.
    EXPECT_EQ(h.app.perform_operation(OpKind::Effect, encoded(actions::ImportCsv{})),
              PerformResult::handled());
    EXPECT_EQ(h.app.status.status, "Choose a .csv file to import…");
    // While the chooser is open the menu's chooser is refused, with the reason.
    EXPECT_EQ(begin_export_pick(h.app, InterchangeFormat::Xlsx),
              std::unexpected(std::string("a spreadsheet import or export is already in progress")));
    EXPECT_EQ(h.app.status.status,
              "Spreadsheet operation failed: a spreadsheet import or export is already in progress");
    EXPECT_EQ(h.pickers.size(), 1u);
    // The chosen file n.csv yields a sheet named n with 2 cells.
    h.answer(PickReply::chosen(h.write("n.csv", "5,6\n")));
    h.frame();
    h.run_worker();
    h.frame();
    EXPECT_EQ(h.sheets(), (std::vector<std::string>{"Budget", "Sales", "n"}));
    EXPECT_EQ(h.app.status.status, "Imported 2 cells from .csv n.csv");

    // A file the reader refuses changes nothing and names the reason.
    ASSERT_TRUE(begin_import_pick(h.app, InterchangeFormat::Xlsx));
    // An xlsx file that is not a zip archive fails with the reader's reason, and the sheet count
    // stays at 3.
    h.answer(PickReply::chosen(h.write("bad.xlsx", "not a zip")));
    h.frame();
    h.run_worker();
    h.frame();
    EXPECT_TRUE(h.app.status.status.starts_with("Spreadsheet .xlsx operation failed: "))
        << h.app.status.status;
    EXPECT_EQ(h.sheets().size(), 3u);
}

TEST(TypedOperations, ViewOperations) {
    Harness h;
    auto &app = h.app;
    auto view = [&](const actions::PlenkoOperation &op) {
        return app.perform_operation(OpKind::View, encoded(op));
    };
    // The reference is trimmed and read without regard to case, and a range jumps to its top-left
    // cell: b7:c9 gives B7, which is column 1, row 6.
    EXPECT_EQ(view(actions::GoToCell{"  b7:c9 "}), PerformResult::handled());
    EXPECT_EQ(app.grid.cursor, (model::CellCoord{1, 6}));
    EXPECT_EQ(app.status.status, "Jumped to B7");
    // An invalid reference quotes the trimmed text in the status and leaves the cursor where it
    // was.
    EXPECT_EQ(view(actions::GoToCell{" zz top "}), PerformResult::handled());
    EXPECT_EQ(app.status.status, "'zz top' is not a valid cell reference");
    EXPECT_EQ(app.grid.cursor, (model::CellCoord{1, 6}));

    // Toggling through perform and through begin_view each flip the formula view.
    EXPECT_EQ(view(actions::ToggleFormulaView{}), PerformResult::handled());
    EXPECT_TRUE(app.grid.formula_view);
    EXPECT_EQ(h.begin_view(actions::ToggleFormulaView{}), BeginResult::completed());
    EXPECT_FALSE(app.grid.formula_view);

    EXPECT_EQ(view(actions::OpenCommandPalette{}), PerformResult::handled());
    h.frame(); // the palette lists the document's actions, so it opens with the next update
    EXPECT_TRUE(app.popups.palette.is_open());

    const std::string sales = app.view.sheet_records.at(1).identity;
    // Unknown identities fail for both reveals. Column MAX_COLS is itself out of range, so it also
    // reports that the cell no longer exists.
    EXPECT_EQ(view(actions::RevealSheet{"no-such-sheet"}), PerformResult::failed("sheet no longer exists"));
    EXPECT_EQ(view(actions::RevealCell{"no-such-sheet", 0, 0}),
              PerformResult::failed("cell no longer exists"));
    EXPECT_EQ(view(actions::RevealCell{sales, model::MAX_COLS, 0}),
              PerformResult::failed("cell no longer exists"));
    // An empty cell can be revealed: annotations may sit on one.
    EXPECT_EQ(view(actions::RevealCell{sales, 2, 39}), PerformResult::handled());
    // The reveal is applied on the next frame: Sales becomes active and the cursor moves to C40
    // (column 2, row 39).
    h.frame();
    EXPECT_EQ(app.view.active_sheet, 1u);
    EXPECT_EQ(app.grid.cursor, (model::CellCoord{2, 39}));
    EXPECT_EQ(app.status.status, "Went to Sales!C40");

    const std::string budget = app.view.sheet_records.at(0).identity;
    // The begin call completes at once, but the switch shows only after the frame, with the cursor
    // at A1.
    EXPECT_EQ(h.begin_view(actions::RevealSheet{budget}), BeginResult::completed());
    h.frame();
    EXPECT_EQ(app.view.active_sheet, 0u);
    EXPECT_EQ(app.status.status, "Went to Budget!A1");

    // The sheet went away between the operation and the update.
    EXPECT_EQ(view(actions::RevealSheet{sales}), PerformResult::handled());
    // Deleting the sheet before the frame makes the pending reveal fail. The failure is reported
    // in the status and pending_reveal is cleared.
    doc::delete_sheet(h.doc(), 1);
    h.frame();
    EXPECT_EQ(app.status.status, "That sheet no longer exists");
    EXPECT_FALSE(app.pending_reveal);
}

} // namespace
} // namespace plenko::app
