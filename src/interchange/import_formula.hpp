#pragma once
// Formulas read from XLSX and ODS files, converted into the program's own syntax.
//
// The conversion works on the text: string literals are copied untouched; OpenFormula
// references ("[.A1]", "[.A1:.B3]") lose their brackets and dots; ";" between arguments becomes
// ","; the function-name prefixes the formats add ("_xlfn.", "_xlws.", "COM.MICROSOFT.") are
// dropped; a reference to another sheet, another file or a table becomes "#REF!" (formulas
// here refer only to cells of their own sheet), while one that names the formula's own sheet keeps its cell
// part. Where the file's grammar groups operators differently ('-2^2' is (-2)^2 there, '2^3^2' is (2^3)^2),
// parentheses are added so the formula keeps the value it had in the file.

#include <string>
#include <string_view>

#include "src/interchange/sheet_grid.hpp"

namespace plenko::interchange {

enum class FormulaDialect { Excel, OpenFormula };

// The program's formula text (always beginning with "=") for a formula as a file stores it.
// `own_sheet` is the name of the sheet the formula belongs to. A text with an "of:", "oooc:" or
// "msoxl:" namespace prefix is read in the dialect that prefix names. `lost`, when given, gains
// the kinds of reference that became "#REF!".
std::string convert_imported_formula(std::string_view text, FormulaDialect dialect,
                                     std::string_view own_sheet, LostReferences *lost = nullptr);

// The formula text (our syntax, with or without its "=") with parentheses added wherever the
// file grammar's grouping of unary signs and "^" differs from ours. A text it cannot follow
// comes back unchanged.
std::string keep_file_precedence(std::string_view formula);

} // namespace plenko::interchange
