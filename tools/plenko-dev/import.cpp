// plenko-dev import FILE: reads a CSV, XLSX or ODS file (by its extension) and prints its sheet
// grids as JSON; a reader's error goes to stderr with exit status 1.
#include <iostream>

#include "src/interchange/csv.hpp"
#include "src/interchange/grid_json.hpp"
#include "src/interchange/workbook_import.hpp"
#include "src/model/text.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

int run(const plenko::dev::Args &args) {
    if (args.size() != 1) {
        std::cerr << "usage: plenko-dev import FILE\n";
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
    std::cout << plenko::interchange::grids_to_json(*grids) << '\n';
    return 0;
}

const plenko::dev::Command cmd{
    "import", "import FILE         reads a .csv, .xlsx or .ods file -> its sheet grids as JSON", run};

} // namespace
