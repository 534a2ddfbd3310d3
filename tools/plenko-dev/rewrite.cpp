// plenko-dev rewrite KIND N: prints each formula text on stdin rewritten for a row or column edit.
#include <iostream>
#include <string_view>

#include "src/formula/reference_rewrite.hpp"
#include "src/model/number.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

using plenko::formula::RowColEdit;

// Exit status is 2 for a wrong argument count, an unknown KIND or a bad N; otherwise it is 0.
int run(const plenko::dev::Args &args) {
    if (args.size() != 2) {
        std::cerr << "rewrite: expected KIND N\n";
        return 2;
    }
    RowColEdit edit;
    const std::string &kind = args[0];
    if (kind == "insert-row")
        edit = RowColEdit::InsertRow;
    else if (kind == "delete-row")
        edit = RowColEdit::DeleteRow;
    else if (kind == "insert-column")
        edit = RowColEdit::InsertColumn;
    else if (kind == "delete-column")
        edit = RowColEdit::DeleteColumn;
    else {
        std::cerr << "rewrite: KIND is insert-row, delete-row, insert-column or delete-column\n";
        return 2;
    }
    // N is 0-based, so the row displayed as 5 is N=4. Anything that does not parse as a u32 is
    // rejected.
    auto n = plenko::model::parse_u32(args[1]);
    if (!n) {
        std::cerr << "rewrite: N must be a 0-based index (0 to 4294967295)\n";
        return 2;
    }
    // Each stdin line is rewritten on its own with the same edit and index, and exactly one output
    // line is printed per input line.
    plenko::dev::for_each_stdin_line([&](const std::string &line) {
        std::cout << plenko::formula::rewrite_formula_refs(line, edit, *n) << '\n';
    });
    return 0;
}

// The continuation line is indented so the KIND list lines up under the description column of the
// usage listing.
const plenko::dev::Command cmd{
    "rewrite",
    "rewrite KIND N      formulas on stdin -> rewritten for KIND (insert-row, delete-row, insert-column,\n"
    "                      delete-column) at 0-based index N",
    run};

} // namespace
