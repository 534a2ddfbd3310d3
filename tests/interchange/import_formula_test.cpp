/*
 * convert_imported_formula rewrites a formula read from an XLSX or ODS file into the app's syntax,
 * given the dialect and the name of the sheet that holds it. Through an optional out pointer it
 * reports which kinds of reference became "#REF!". keep_file_precedence adds parentheses so the
 * app reads signs and powers as the file meant them.
 */
#include "src/interchange/import_formula.hpp"

#include <gtest/gtest.h>

namespace plenko::interchange {
namespace {

// Surrounding spaces are trimmed and '=' is added, and the of:, oooc: and msoxl: prefixes go.
// Brackets and ';' separators become A1 form and commas outside strings. TRUE() loses its
// parentheses only in OpenFormula, and _xlfn. and _xlws. go whatever their letter case. References
// qualified by the holding sheet "Sheet1" lose the qualifier. Other sheets, 3-D spans, other
// workbooks and table references become "#REF!".
TEST(ImportFormula, ConvertsEachDialect) {
    struct Case {
        std::string_view text;
        FormulaDialect dialect;
        std::string_view want;
    };
    const auto X = FormulaDialect::Excel;
    const auto O = FormulaDialect::OpenFormula;
    const Case cases[] = {
        {"SUM(A1:A3)", X, "=SUM(A1:A3)"},
        {" =SUM(A1:A3) ", X, "=SUM(A1:A3)"},
        {"of:=SUM([.A1:.A3])", O, "=SUM(A1:A3)"},
        {"of:=IF([.C1]>0;\"pos\";\"neg\")", O, "=IF(C1>0,\"pos\",\"neg\")"},
        {"of:=[.$A$1]*[.B$2]", O, "=$A$1*B$2"},
        {"of:=[$Other.C5]+1", O, "=#REF!+1"},
        {"of:=[$Sheet1.C5]+[Sheet1.A1:.B2]", O, "=C5+A1:B2"}, // the formula's own sheet
        {"of:=['It''s'.A1]", O, "=#REF!"},
        {"of:=['file:///x.ods'#$Sheet1.A1]", O, "=#REF!"},
        {"of:=COM.MICROSOFT.TEXTJOIN(\";\";1;[.A1:.A2])", O, "=TEXTJOIN(\";\",1,A1:A2)"},
        {"oooc:=SUM([.A1];[.A2])", O, "=SUM(A1,A2)"},
        {"of:=IF(TRUE();FALSE ();true())", O, "=IF(TRUE,FALSE,true)"},
        {"TRUE()", X, "=TRUE()"},
        {"msoxl:=SUM(A1,A2)", O, "=SUM(A1,A2)"},
        {"_xlfn.IFS(A1>1,\"a\",TRUE,\"b\")", X, "=IFS(A1>1,\"a\",TRUE,\"b\")"},
        {"_xlfn._xlws.SORT(A1:A3)", X, "=SORT(A1:A3)"},
        {"_xlfn.XOR(TRUE,FALSE)+_XLFN.IFNA(1,2)", X, "=XOR(TRUE,FALSE)+IFNA(1,2)"},
        {"Other!A1+'My Sheet'!B2:C3", X, "=#REF!+#REF!"},
        {"Sheet1!A1+'Sheet1'!$B$2", X, "=A1+$B$2"},
        {"[1]Sheet1!A1*2", X, "=#REF!*2"},
        {"SUM(Sales[Amount])*2", X, "=SUM(#REF!)*2"}, // tables are not kept
        {"Sales[[#This Row],[Amount]]+1", X, "=#REF!+1"},
        {"[@Amount]*A1", X, "=#REF!*A1"},
        {"SUM(Sales['[Net']])", X, "=SUM(#REF!)"},
        {"SUM(Sheet2:Sheet3!A1)", X, "=SUM(#REF!)"},
        {"\"Other!A1 [.A1];\"&A1", X, "=\"Other!A1 [.A1];\"&A1"}, // strings untouched
        {"of:=\"a;b\"&[.A1]", O, "=\"a;b\"&A1"},
        {"#REF!+1", X, "=#REF!+1"},
        {"SUM(Other!#REF!)+'My Sheet'!#REF!+Sheet1!#REF!", X, "=SUM(#REF!)+#REF!+#REF!"},
        {"IFERROR(1/0,#N/A)", X, "=IFERROR(1/0,#N/A)"},
        // A name qualified by another sheet is one reference there: no residue of it is left.
        {"Defines!NR_To_A1*2", X, "=#REF!*2"},
        {"SUM('My Sheet'!Rate.2024,[1]Book!Total_1)+[1]!Global", X, "=SUM(#REF!,#REF!)+#REF!"},
        {"'[1]My Sheet'!A1:B2*2+SUM([1]Jan:Mar!A1)", X, "=#REF!*2+SUM(#REF!)"},
        {"Sheet1!NR_To_A1+Sheet1!A1:B2", X, "=NR_To_A1+A1:B2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(convert_imported_formula(c.text, c.dialect, "Sheet1"), c.want);
    }
}

// What a "#REF!" of the conversion stands for, so that the import can say why a formula was not
// kept; a "#REF!" the file itself holds was never a reference this import dropped.
TEST(ImportFormula, NotesWhichKindsOfReferenceBecameErrors) {
    struct Case {
        std::string_view text;
        FormulaDialect dialect;
        LostReferences want;
    };
    const auto X = FormulaDialect::Excel;
    const auto O = FormulaDialect::OpenFormula;
    // A default LostReferences has all three flags clear; the others set the sheet, workbook or
    // table flag, in that order.
    const LostReferences none, sheet{true, false, false}, book{false, true, false}, table{false, false, true};
    const Case cases[] = {
        {"of:=[$Other.C5]+1", O, sheet},
        {"of:=['file:///x.ods'#$Sheet1.A1]", O, book},
        {"of:=[$Sheet1.C5]+[.A1]", O, none},
        {"Other!A1+1", X, sheet},
        {"'My Sheet'!B2:C3", X, sheet},
        {"SUM(Sheet2:Sheet3!A1)", X, sheet},
        {"[1]Sheet1!A1*2", X, book},
        {"SUM(Sales[Amount])", X, table},
        {"[@Amount]*A1", X, table},
        {"Other!A1+[1]Book!B1+Sales[Net]", X, {true, true, true}},
        {"Sheet1!A1+A2", X, none},
        {"#REF!+1", X, none},
        {"\"Other!A1\"&A1", X, none},
        // Another workbook however its sheet is spelled: quoted, with a path, or spanning sheets.
        {"'[1]Sheet1'!A1", X, book},
        {"'[1]My Sheet'!$B$2:C3", X, book},
        {"'[Book.xlsx]Sheet1'!A1+1", X, book},
        {"'C:\\d\\[Book.xlsx]Data'!A1", X, book},
        {"'C:\\d\\Book.xlsx'!Total*2", X, book},
        {"'/home/d/Book.xlsx'!Total", X, book},
        {"[Book.xlsx]Sheet1!A1", X, book},
        {"SUM([1]Jan:Mar!A1)", X, book},
        {"SUM('[1]Jan:Mar'!A1)", X, book},
        {"'[1]Sheet1'!A1+'Other'!A1", X, {true, true, false}},
        {"'It''s'!A1", X, sheet},
    };
    // Only the flags written through the out pointer are checked; the converted text is ignored.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        LostReferences lost;
        convert_imported_formula(c.text, c.dialect, "Sheet1", &lost);
        EXPECT_EQ(lost, c.want);
    }
}

// The app reads unary minus below '^' and takes '^' right to left, while files do the opposite.
// Parentheses therefore keep the file's meaning: "-2^2" becomes "(-2)^2" and "2^3^2" becomes
// "(2^3)^2". A sign right after '^' ("2^-1") and a percent on the exponent need none.
TEST(ImportFormula, KeepsTheFileGroupingOfSignsAndPowers) {
    struct Case {
        std::string_view text, want;
    };
    const Case cases[] = {
        {"=-2^2", "=(-2)^2"},
        {"=2^3^2", "=(2^3)^2"},
        {"=-A1^2+1", "=(-A1)^2+1"},
        {"=2^-1", "=2^-1"},
        {"=2^-2^2", "=(2^-2)^2"},
        {"=-2%^2", "=(-2%)^2"},
        {"=2^50%", "=2^50%"},
        {"=(-2)^2", "=(-2)^2"},
        {"=-(2^2)", "=-(2^2)"},
        {"=1-2^2", "=1-2^2"},
        {"=SUM(-A1^2, 2^2^2)", "=SUM((-A1)^2, (2^2)^2)"},
        {"=1 2", "=1 2"}, // not ours to mend: left as it is
        {"=A1:B2 A2", "=A1:B2 A2"},
        {"={1,2}", "={1,2}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(keep_file_precedence(c.text), c.want);
    }
    // Nesting deeper than the grouping pass follows is left as it is, without exhausting the stack.
    std::string deep = "=" + std::string(100000, '(') + "1" + std::string(100000, ')');
    // Both inputs must come back whole, not partly regrouped.
    EXPECT_EQ(keep_file_precedence(deep), deep);
    std::string signs = "=" + std::string(100000, '-') + "1";
    EXPECT_EQ(keep_file_precedence(signs), signs);
}

} // namespace
} // namespace plenko::interchange
