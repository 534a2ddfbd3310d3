#pragma once
// Cells of a sheet in the document, and SheetView: one sheet as read.
//
// A sheet's `cells` Map holds one entry Map per cell under the key "col,row" (0-based, decimal):
//   raw  text  the content exactly as entered (a formula keeps its "="); empty only beside `fmt`
//   fmt  text  the spec text of the cell's NumberFormat, "general" included
// A cell without an entry is empty and General.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number_format.hpp"

namespace plenko::doc {

// "col,row", e.g. "1,2" for B3.
std::string cell_key(std::uint32_t col, std::uint32_t row);
// The coordinate of a key as the sheet reader accepts it: split at the first ",", each half an
// unsigned 32-bit decimal number with an optional leading "+" ("01,2" and "+1,2" read as (1, 2)).
std::optional<model::CellCoord> parse_cell_key(std::string_view key);

// One sheet as read: a snapshot that owns its texts.
struct SheetView {
    std::string name;                                        // the `name` text, empty when absent
    std::map<model::CellCoord, std::string> raw;             // non-empty raw texts, by column then row
    std::map<model::CellCoord, model::NumberFormat> formats; // formats other than General

    friend bool operator==(const SheetView &, const SheetView &) = default;
};

// Puts `raw`, creating `cells` and the entry as needed. An empty text clears the content but keeps
// an entry that has a `fmt`; an entry left with neither is removed. Nothing when there is no sheet.
void write_cell_raw(crdt::Document &doc, std::size_t sheet, std::uint32_t col, std::uint32_t row,
                    std::string_view text);
// Puts `fmt` = the format's spec text ("general" for General); an existing `raw` stays.
void write_cell_format(crdt::Document &doc, std::size_t sheet, std::uint32_t col, std::uint32_t row,
                       const model::NumberFormat &format);
// Puts a stored `fmt` text as it is, so a copied cell keeps exactly what its source stored.
void write_cell_format_text(crdt::Document &doc, std::size_t sheet, std::uint32_t col, std::uint32_t row,
                            std::string_view spec_text);

// The cell's `raw` text scalar, else empty. May add an empty `cells` Map to the sheet.
std::string read_cell_raw(crdt::Document &doc, std::size_t sheet, std::uint32_t col, std::uint32_t row);

// The sheet at the index; an empty view when there is none. `default_currency` is what a stored
// currency format without a valid code reads as. Keys that do not parse are skipped; of two keys
// naming one coordinate ("01,2", "1,2") the later in key order wins. No grid limits here.
SheetView read_sheet(crdt::Document &doc, std::size_t sheet, model::Currency default_currency);

// One cell as read_sheet reads it, from the cell's canonical key: its raw text (empty when none)
// and its format other than General.
struct CellRead {
    std::string raw;
    std::optional<model::NumberFormat> format;
    friend bool operator==(const CellRead &, const CellRead &) = default;
};
// Cells of one sheet as read_sheet reads them, in the order of the set; the sheet is looked up once.
std::vector<CellRead> read_cells(crdt::Document &doc, std::size_t sheet,
                                 const std::set<model::CellCoord> &coords, model::Currency default_currency);
// Whether every key of the sheet's cells is the canonical text of its coordinate, so that reading
// a cell by its canonical key gives what read_sheet gives (documents written elsewhere may hold
// keys such as "01,2").
bool cell_keys_canonical(crdt::Document &doc, std::size_t sheet);

// read_sheet that also hands back, for every format the view records, the `fmt` text as stored.
SheetView read_sheet_with_format_texts(crdt::Document &doc, std::size_t sheet,
                                       model::Currency default_currency,
                                       std::map<model::CellCoord, std::string> &format_texts);

// Writers through which sample content is placed on one sheet; a reference that is not a single
// A1 cell is ignored.
class CellSeeder {
  public:
    CellSeeder(crdt::Document &doc, std::size_t sheet) : doc_(doc), sheet_(sheet) {}
    void seed_cell_text(std::string_view reference, std::string_view text);
    // The kind with the first value of its option (USD, Iso, H24).
    void seed_cell_format(std::string_view reference, model::FormatKind kind);
    // The kind with the second value of its option (EUR, Us, H12).
    void seed_euro_cell_format(std::string_view reference, model::FormatKind kind);

  private:
    crdt::Document &doc_;
    std::size_t sheet_;
};

} // namespace plenko::doc
