// plenko-dev import FILE: reads a CSV, XLSX or ODS file (by its extension) and prints its sheet
// grids as JSON; a reader's error goes to stderr with exit status 1.
// plenko-dev import FILE --into OUT: brings the grids into a new workbook the way the program
// does (the same apply step, after the same first sheet a new workbook has), prints the status
// the program would show, and saves the workbook to OUT, so `plenko-dev sheets OUT` shows what a
// user gets.
#include <iostream>

#include "platform/orvu_ui/state.hpp"
#include "src/app/imported_workbook.hpp"
#include "src/app/opening.hpp"
#include "src/interchange/file_io.hpp"
#include "src/interchange/import_action.hpp"
#include "src/interchange/interchange_jobs.hpp"
#include "src/persist/workbook_path.hpp"
#include "tools/plenko-dev/crdt_common.hpp"

#include "src/interchange/csv.hpp"
#include "src/interchange/grid_json.hpp"
#include "src/interchange/workbook_import.hpp"
#include "src/model/text.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

int apply_into(const std::filesystem::path &source, const std::string &ext,
               const std::vector<plenko::interchange::SheetGrid> &grids, const std::string &out) {
    plenko::app::PlenkoApp app;
    orvu_ui::state::State state;
    plenko::app::build_sample_workbook(app, state.document(), std::nullopt);
    auto applied = plenko::app::apply_imported_workbook(app, state.document(), grids);
    if (!applied) {
        std::cerr << "Spreadsheet operation failed: " << applied.error() << '\n';
        return 1;
    }
    std::cout << plenko::interchange::import_status(*applied, ext.substr(1),
                                                    plenko::persist::path_display_name(source), grids)
              << '\n';
    return plenko::dev::crdt_tool::save_document(state.document(), out) ? 0 : 1;
}

int run(const plenko::dev::Args &args) {
    const bool into = args.size() == 3 && args[1] == "--into";
    if (args.size() != 1 && !into) {
        std::cerr << "usage: plenko-dev import FILE [--into OUT]\n";
        return 2;
    }
    std::filesystem::path path = args[0];
    std::string ext = plenko::model::ascii_lower(path.extension().string());
    std::expected<std::vector<plenko::interchange::SheetGrid>, std::string> grids;
    if (ext == ".csv")
        grids = plenko::interchange::import_csv(path);
    else if (ext == ".xlsx")
        grids = plenko::interchange::import_xlsx(path);
    else if (ext == ".ods")
        grids = plenko::interchange::import_ods(path);
    else {
        std::cerr << "plenko-dev import: unknown extension '" << ext << "' (csv, xlsx, ods)\n";
        return 2;
    }
    if (!grids) {
        std::cerr << grids.error() << '\n';
        return 1;
    }
    if (into) return apply_into(path, ext, *grids, args[2]);
    std::cout << plenko::interchange::grids_to_json(*grids) << '\n';
    return 0;
}

const plenko::dev::Command cmd{
    "import",
    "import FILE [--into OUT]   reads a .csv, .xlsx or .ods file -> its sheet grids as JSON; "
    "--into: imports it into a new workbook as the program does and saves OUT",
    run};

} // namespace
