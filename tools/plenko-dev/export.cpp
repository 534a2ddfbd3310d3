// plenko-dev export IN.automerge OUT: exports a saved workbook as CSV (sheet 0), XLSX or ODS
// (every sheet) by OUT's extension, with the workbook's own currency setting (else USD).
#include <iostream>

#include "platform/crdt/document.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/workbook.hpp"
#include "src/interchange/export_files.hpp"
#include "src/interchange/export_snapshot.hpp"
#include "tools/plenko-dev/command.hpp"
#include "tools/plenko-dev/document_file.hpp"

namespace {

// Exit status is 2 for a wrong argument count or an unsupported OUT extension, 1 when loading or
// exporting fails, and 0 on success. OUT's extension is checked before IN is loaded, so a bad OUT
// fails without reading any file.
int run(const plenko::dev::Args &args) {
    namespace ic = plenko::interchange;
    if (args.size() != 2) {
        std::cerr << "usage: plenko-dev export IN.automerge OUT\n";
        return 2;
    }
    auto format = ic::format_of_path(args[1]);
    if (!format) {
        std::cerr << "plenko-dev export: OUT must end in .csv, .xlsx or .ods\n";
        return 2;
    }
    auto loaded = plenko::dev::load_document_file(args[0]);
    // A failed load returns 1 and prints nothing further here.
    if (!loaded) return 1;
    crdt::Document &doc = *loaded;
    auto currency = plenko::doc::read_doc_settings(doc).currency.value_or(plenko::model::Currency::USD);
    std::size_t count = plenko::doc::sheet_count(doc);
    // A CSV file holds one sheet, so only sheet 0 is collected. std::min keeps a workbook with no
    // sheets at 0: 3 sheets give 1, and 0 gives 0.
    if (*format == ic::InterchangeFormat::Csv) count = std::min<std::size_t>(count, 1);
    // The currency read above goes into the sheet views.
    auto grids = ic::sheet_views_to_grids(ic::collect_sheet_views(doc, count, currency));
    auto r = ic::export_grids(args[1], *format, grids);
    if (!r) {
        std::cerr << r.error() << "\n";
        return 1;
    }
    return 0;
}

const plenko::dev::Command cmd{
    "export", "export IN OUT       a saved workbook -> OUT as .csv (sheet 0), .xlsx or .ods", run};

} // namespace
