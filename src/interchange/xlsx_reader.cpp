// XLSX import over the archive reader and streaming XML.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "src/formula/reference_rewrite.hpp"
#include "src/interchange/file_io.hpp"
#include "src/interchange/import_formula.hpp"
#include "src/interchange/import_limits.hpp"
#include "src/interchange/iso_dates.hpp"
#include "src/interchange/number_text.hpp"
#include "src/interchange/workbook_import.hpp"
#include "src/interchange/xlsx_formats.hpp"
#include "src/interchange/xml_stream.hpp"
#include "src/interchange/zip_reader.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number.hpp"
#include "src/model/text.hpp"

namespace plenko::interchange {

namespace {

using model::FormatKind;
using model::NumberFormat;

constexpr std::size_t MAX_STYLE_ENTRIES = 65536; // Excel itself allows 64,000 cell formats
constexpr std::size_t MAX_RELATIONSHIPS = 100000;
constexpr std::size_t MAX_SHEET_ENTRIES = 100000;
// Added to a date serial from a workbook that uses the 1904 base, to read it on the 1900 base. For
// example, serial 0 becomes 1462.
constexpr double DAYS_1904_TO_1900 = 1462;

// A missing attribute, or any other spelling such as "on", counts as false.
bool truthy(const char *v) {
    return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
}

// "_x000D_" and the like stand for characters XML cannot hold; "_x005F_" escapes an underscore.
std::string decode_ooxml_escapes(std::string_view s) {
    // Fast path: text with no "_x" cannot hold an escape and is copied unchanged.
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        // An escape needs exactly seven bytes, "_x" plus four hex digits and "_", and the i + 6 <
        // size test keeps s[i + 6] in range. For example, "_x0041_" gives v = 0x41 and appends
        // "A".
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            std::uint32_t v = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                char c = s[i + k];
                int d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
                if (d < 0) ok = false;
                // A bad digit still adds 0 here, but ok = false makes the whole sequence stay as
                // literal text.
                v = v * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            // Surrogate values cannot be written as UTF-8, so the underscore is kept and the scan
            // moves on by one byte.
            if (ok && !(v >= 0xD800 && v <= 0xDFFF)) {
                model::append_utf8(out, v);
                i += 7;
                continue;
            }
        }
        out.push_back(s[i++]);
    }
    return out;
}

// ---- package relationships ----

struct Relationship {
    std::string type;
    std::string target;
};

class RelsHandler : public XmlHandler {
  public:
    // Relationships keyed by their Id. emplace keeps the first entry when an Id repeats.
    std::map<std::string, Relationship> by_id;
    void start(XmlName n, const XmlAttrs &a) override {
        if (n.local != "Relationship") return;
        const char *id = a.get("Id");
        const char *type = a.get("Type");
        const char *target = a.get("Target");
        const char *mode = a.get("TargetMode");
        // Incomplete entries and external targets are skipped without an error.
        if (!id || !type || !target || (mode && std::strcmp(mode, "External") == 0)) return;
        if (by_id.size() >= MAX_RELATIONSHIPS)
            return fail("the file is not a valid XLSX file: too many relationships");
        by_id.emplace(id, Relationship{type, target});
    }
    void end(XmlName) override {}
    void text(std::string_view) override {}
};

// For example, "xl/workbook.xml" gives "xl/", and a name with no slash gives "".
std::string part_dir(std::string_view part) {
    auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target against the directory of the part that holds it.
std::string resolve_target(std::string_view base_dir, std::string_view target) {
    // A leading slash means the target is taken from the package root. Otherwise it is joined to
    // base_dir. For example, base "xl/" and "../docs/a.xml" become "docs/a.xml", and a ".." at the
    // root is ignored, so the result never climbs above it.
    std::string joined =
        target.starts_with("/") ? std::string(target.substr(1)) : std::string(base_dir) + std::string(target);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= lets the last segment, even an empty one after a trailing slash, be handled. start =
    // end + 1 then passes the size and the loop ends.
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    return out;
}

// For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string rels_part_for(std::string_view part) {
    auto slash = part.rfind('/');
    std::string dir = slash == std::string_view::npos ? "" : std::string(part.substr(0, slash + 1));
    std::string name(slash == std::string_view::npos ? part : part.substr(slash + 1));
    return dir + "_rels/" + name + ".rels";
}

// Only the last segment of the type URI is compared, so any URI that ends in "/worksheet" matches
// "worksheet".
bool type_is(std::string_view type, std::string_view last_segment) {
    auto slash = type.rfind('/');
    return type.substr(slash == std::string_view::npos ? 0 : slash + 1) == last_segment;
}

std::expected<std::map<std::string, Relationship>, std::string> read_rels(ZipReader &zip,
                                                                          const std::string &part) {
    RelsHandler h;
    // A missing relationships part is not an error and reads as an empty map.
    if (!zip.has(part)) return h.by_id;
    if (auto r = parse_xml_member(zip, part, h); !r) return std::unexpected(r.error());
    return h.by_id;
}

// ---- workbook ----

struct SheetEntry {
    std::string name;
    std::string rel_id;
};

class WorkbookHandler : public XmlHandler {
  public:
    // Sheet entries in document order, each still to be resolved through the workbook's
    // relationships by rel_id.
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    void start(XmlName n, const XmlAttrs &a) override {
        if (n.local == "workbookPr") {
            date1904 = truthy(a.get("date1904"));
        } else if (n.local == "sheet") {
            const char *name = a.get("name");
            // The namespaced r:id that links the entry to a relationship in the workbook's rels
            // part.
            const char *rid = a.get_ns("relationships", "id");
            if (!name || !rid) return;
            if (sheets.size() >= MAX_SHEET_ENTRIES) return fail("the workbook contains more than 64 sheets");
            sheets.push_back({name, rid});
        }
    }
    void end(XmlName) override {}
    void text(std::string_view) override {}
};

// ---- styles: which cell formats are dates, times, percentages and so on ----

class StylesHandler : public XmlHandler {
  public:
    // Custom codes by numFmtId, where a later duplicate id overwrites the earlier one. A code
    // longer than 1024 bytes is not stored, so its id falls back to the built-in table.
    std::unordered_map<std::uint32_t, std::string> custom_codes;
    // The numFmtId of each cellXfs entry. The position in this vector is the style index that a
    // cell's s attribute names.
    std::vector<std::uint32_t> xf_num_fmt;
    void start(XmlName n, const XmlAttrs &a) override {
        if (n.local == "numFmt") {
            auto id = model::parse_u32(a.get("numFmtId") ? a.get("numFmtId") : "");
            const char *code = a.get("formatCode");
            if (id && code && custom_codes.size() < MAX_STYLE_ENTRIES && std::strlen(code) <= 1024)
                custom_codes[*id] = code;
        } else if (n.local == "cellXfs") {
            // The flag limits xf reading to cellXfs, so the xf entries under cellStyleXfs are
            // ignored.
            in_cell_xfs_ = true;
        } else if (n.local == "xf" && in_cell_xfs_) {
            // A missing or unparsable numFmtId becomes 0.
            auto id = model::parse_u32(a.get("numFmtId") ? a.get("numFmtId") : "0");
            // Entries past the cap are dropped. Cells whose style index points past them get no
            // format, because start_cell checks the bounds.
            if (xf_num_fmt.size() < MAX_STYLE_ENTRIES) xf_num_fmt.push_back(id.value_or(0));
        }
    }
    void end(XmlName n) override {
        if (n.local == "cellXfs") in_cell_xfs_ = false;
    }
    void text(std::string_view) override {}

  private:
    bool in_cell_xfs_ = false;
};

// When a custom code exists for an id, it wins over the built-in reading of that id.
std::vector<std::optional<NumberFormat>> cell_formats(const StylesHandler &s) {
    std::vector<std::optional<NumberFormat>> out;
    out.reserve(s.xf_num_fmt.size());
    for (auto id : s.xf_num_fmt) {
        auto it = s.custom_codes.find(id);
        out.push_back(it != s.custom_codes.end() ? classify_excel_format_code(it->second)
                                                 : builtin_excel_format(id));
    }
    return out;
}

// ---- worksheets ----

struct PendingString {
    std::uint32_t sst;
    std::uint32_t sheet;
    // Stays valid because cells are only appended until the strings are resolved. Empty cells are
    // erased only after that.
    std::uint32_t cell; // index into that sheet's cell list
};

struct SharedFormula {
    std::string formula;                                    // converted, with "="
    std::uint64_t col, row;                                 // the cell that holds it, anywhere in the range
    std::uint64_t first_col, first_row, last_col, last_row; // the range that shares it
    LostReferences lost = {};                               // what its conversion dropped
};

// A cell reference "B12" as 0-based (col, row).
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_cell_ref(std::string_view r) {
    std::size_t i = 0;
    while (i < r.size() && ((r[i] >= 'A' && r[i] <= 'Z') || (r[i] >= 'a' && r[i] <= 'z')))
        ++i;
    if (i == 0 || i > 7) return std::nullopt;
    auto col = model::column_index(r.substr(0, i));
    auto row = model::parse_u64(r.substr(i));
    if (!col || !row || *row == 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{*col, *row - 1};
}

// Streams one worksheet. Flags track which element is open, capture_ points text() at the buffer
// for the current v, f or inline t element, and end_cell turns the gathered pieces into one
// PlacedCell. Shared formulas live in shared_, so they are resolved only within this sheet.
class SheetHandler : public XmlHandler {
  public:
    SheetHandler(std::string sheet_name, std::uint32_t sheet_index, ImportBudget &budget,
                 const std::vector<std::optional<NumberFormat>> &formats, bool date1904,
                 std::vector<PendingString> &pending)
        : name_(std::move(sheet_name)), sheet_index_(sheet_index), budget_(budget), formats_(formats),
          date1904_(date1904), pending_(pending) {}

    std::vector<PlacedCell> cells;

    void start(XmlName n, const XmlAttrs &a) override {
        std::string_view l = n.local;
        // Elements outside sheetData, such as column widths or merges, are ignored.
        if (l == "sheetData") {
            in_data_ = true;
        } else if (!in_data_) {
            return;
        } else if (l == "row") {
            // A row without a usable r follows the previous row, and the first such row is row 0.
            // r="0" counts as unusable.
            std::uint64_t next = have_row_ ? row_ + 1 : 0;
            const char *r = a.get("r");
            auto parsed = r ? model::parse_u64(r) : std::nullopt;
            row_ = parsed && *parsed > 0 ? *parsed - 1 : next;
            have_row_ = true;
            // Each row restarts the implicit column count, so a first cell with no r lands in
            // column 0.
            col_ = 0;
            have_col_ = false;
        } else if (l == "c") {
            start_cell(a);
        } else if (!in_cell_) {
            return;
        } else if (l == "v") {
            value_.clear();
            has_v_ = true;
            capture_ = &value_;
        } else if (l == "f") {
            formula_.clear();
            has_f_ = true;
            const char *t = a.get("t");
            // Only a t="shared" formula takes part in sharing. si links it to the other cells, and
            // ref is read later from the cell that holds the text.
            f_shared_ = t && std::strcmp(t, "shared") == 0;
            f_si_ = a.get("si") ? a.get("si") : "";
            f_ref_ = a.get("ref") ? a.get("ref") : "";
            capture_ = &formula_;
        } else if (l == "is") {
            in_is_ = true;
            has_is_ = true;
        } else if (l == "rPh") {
            // Phonetic runs (rPh) are kept out of the captured text, both here and in the shared
            // strings.
            in_rph_ = true;
        } else if (l == "t" && in_is_ && !in_rph_) {
            // inline_ is cleared only per cell, so the runs of a rich inline string are joined
            // together.
            capture_ = &inline_;
        }
    }

    void end(XmlName n) override {
        std::string_view l = n.local;
        if (l == "sheetData") {
            in_data_ = false;
            // finish() stops the parse once the cell data ends.
            finish(); // nothing after the cells matters
        } else if (l == "c" && in_cell_) {
            end_cell();
        } else if (l == "v" || l == "f" || l == "t") {
            capture_ = nullptr;
        } else if (l == "is") {
            in_is_ = false;
        } else if (l == "rPh") {
            in_rph_ = false;
        }
    }

    void text(std::string_view piece) override {
        if (!capture_) return;
        // The size limit is checked before appending, so a buffer never grows past it.
        if (auto e = ImportBudget::check_cell_bytes(capture_->size() + piece.size())) return fail(*e);
        capture_->append(piece);
    }

  private:
    // Every per-cell field is reset here, because leftovers from the previous cell would otherwise
    // leak into this one.
    void start_cell(const XmlAttrs &a) {
        in_cell_ = true;
        has_v_ = has_f_ = has_is_ = f_shared_ = false;
        f_ref_.clear();
        value_.clear();
        formula_.clear();
        inline_.clear();
        const char *r = a.get("r");
        if (r) {
            auto ref = parse_cell_ref(r);
            if (!ref) {
                // Quoted in part: the attribute may be any length.
                std::string shown = model::sanitize_utf8(r);
                // Long references are cut to 20 characters plus an ellipsis, so the error message
                // stays short.
                if (model::scalar_count(shown) > 20)
                    shown = shown.substr(0, model::byte_offset_of_scalar(shown, 20)) + "\u2026";
                return fail("the file is not a valid XLSX file: the cell reference \"" + shown +
                            "\" is malformed");
            }
            col_ = ref->first;
            row_ = ref->second;
            have_row_ = true;
        } else {
            // A cell without r follows the previous cell in its row.
            col_ = have_col_ ? col_ + 1 : 0;
        }
        have_col_ = true;
        const char *t = a.get("t");
        // A missing t means a number.
        type_ = t ? t : "n";
        const char *s = a.get("s");
        auto style = s ? model::parse_u32(s) : std::nullopt;
        // A missing, unparsable or out-of-range style index leaves the cell with no format.
        style_ = style && *style < formats_.size() ? formats_[*style] : std::nullopt;
    }

    // Returns the cell's value, or none when there is none. For a shared string it returns an
    // empty text and reports the index through the out parameters, and SharedStringsHandler fills
    // in the text later.
    std::optional<GridCell> value_cell(bool &shared_string, std::uint32_t &sst_index) {
        GridCell c;
        if (type_ == "inlineStr") {
            if (!has_is_) return std::nullopt;
            c.text = decode_ooxml_escapes(inline_);
            c.format = NumberFormat::text();
            return c;
        }
        if (!has_v_) return std::nullopt;
        if (type_ == "s") {
            auto idx = model::parse_u32(model::trim_white_space(value_));
            // An unparsable index gives no value, so the cell survives only if it has a formula.
            if (!idx) return std::nullopt;
            shared_string = true;
            sst_index = *idx;
            c.format = NumberFormat::text();
            return c;
        }
        if (type_ == "str") {
            c.text = decode_ooxml_escapes(value_);
            c.format = NumberFormat::text();
            return c;
        }
        if (type_ == "b") {
            // "1" or any casing of "true" gives TRUE, and anything else gives FALSE.
            bool v = model::trim_white_space(value_) == "1" ||
                     model::ascii_iequals(model::trim_white_space(value_), "true");
            c.text = v ? "TRUE" : "FALSE";
            c.format = NumberFormat::boolean();
            return c;
        }
        // The error value, such as "#N/A", is kept as plain text.
        if (type_ == "e") {
            c.text = std::string(model::trim_white_space(value_));
            c.format = NumberFormat::text();
            return c;
        }
        if (type_ == "d") {
            auto serial = parse_iso_date_time(model::trim_white_space(value_));
            // A date value that does not parse keeps its raw text as text.
            if (!serial) {
                c.text = value_;
                c.format = NumberFormat::text();
                return c;
            }
            c.number = *serial;
            c.text = round_trip_text(*serial);
            // A date or time style from the file is kept. Any other style gives way to an ISO
            // date.
            c.format = style_ && (style_->kind == FormatKind::Date || style_->kind == FormatKind::Time)
                           ? *style_
                           : NumberFormat::date(model::DateStyle::Iso);
            return c;
        }
        std::string_view v = model::trim_white_space(value_);
        // An empty v counts as no value.
        if (v.empty()) return std::nullopt;
        auto number = model::parse_decimal(v, false);
        if (!number) {
            c.text = value_;
            c.format = NumberFormat::text();
            return c;
        }
        double x = *number;
        NumberFormat fmt = style_.value_or(NumberFormat::general());
        // Only Date formats are shifted to the 1900 base. Time formats are not shifted.
        if (fmt.kind == FormatKind::Date && date1904_) x += DAYS_1904_TO_1900;
        c.number = x;
        c.text = round_trip_text(x);
        c.format = fmt;
        return c;
    }

    // The cell's formula in our syntax; `lost` gains what its conversion dropped.
    std::optional<std::string> cell_formula(LostReferences &lost) {
        std::string_view text = model::trim_white_space(formula_);
        if (!has_f_) return std::nullopt;
        if (!text.empty()) {
            std::string ours = convert_imported_formula(text, FormulaDialect::Excel, name_, &lost);
            // Past the cap, new shared formulas are not stored, and the cells that rely on them
            // keep only their values.
            if (f_shared_ && !f_si_.empty() && shared_.size() < MAX_IMPORT_CELLS)
                if (auto m = shared_range()) {
                    m->formula = ours;
                    m->lost = lost;
                    // A later holder with the same si replaces the earlier one.
                    shared_[f_si_] = std::move(*m);
                }
            return ours;
        }
        if (f_shared_) {
            // A cell outside the range that shares the formula has no sound reading of it: it
            // keeps its value alone. Inside, the holder may sit anywhere, so the offset may be
            // negative either way.
            auto it = shared_.find(f_si_);
            if (it == shared_.end()) return std::nullopt;
            const SharedFormula &m = it->second;
            if (col_ < m.first_col || row_ < m.first_row || col_ > m.last_col || row_ > m.last_row)
                return std::nullopt;
            lost = m.lost;
            // For example, a holder at C60 (col 2, row 59) and a cell at E62 (col 4, row 61) shift
            // every reference by (2, 2).
            return formula::shift_formula_refs_in_grid(
                m.formula, static_cast<std::int64_t>(col_) - static_cast<std::int64_t>(m.col),
                static_cast<std::int64_t>(row_) - static_cast<std::int64_t>(m.row));
        }
        return std::nullopt;
    }

    // The shared range "C60:M83" (or "E60") of the formula this cell holds; none when it is
    // malformed or leaves this cell out.
    std::optional<SharedFormula> shared_range() const {
        std::string_view ref = f_ref_;
        auto colon = ref.find(':');
        auto a = parse_cell_ref(ref.substr(0, colon));
        // A single reference such as "E60" makes the range one cell.
        auto b = colon == std::string_view::npos ? a : parse_cell_ref(ref.substr(colon + 1));
        if (!a || !b) return std::nullopt;
        SharedFormula m{{},
                        col_,
                        row_,
                        std::min(a->first, b->first),
                        std::min(a->second, b->second),
                        std::max(a->first, b->first),
                        std::max(a->second, b->second)};
        // A holder outside its own range has no sound base, so nothing is stored.
        if (col_ < m.first_col || row_ < m.first_row || col_ > m.last_col || row_ > m.last_row)
            return std::nullopt;
        return m;
    }

    // Merges the value and the formula. A cell with a formula but no value still becomes a cell
    // with empty text.
    void end_cell() {
        in_cell_ = false;
        capture_ = nullptr;
        bool shared_string = false;
        std::uint32_t sst_index = 0;
        auto cell = value_cell(shared_string, sst_index);
        LostReferences lost;
        auto formula = cell_formula(lost);
        if (!cell && !formula) return;
        if (!cell) cell = GridCell{};
        if (formula) {
            cell->formula = std::move(formula);
            cell->lost = lost;
        }
        // The budget counts a formula cell by its formula and adds its value text separately.
        // Other cells count only their text.
        std::size_t bytes = cell->formula ? cell->formula->size() : cell->text.size();
        if (auto e = budget_.add_cell(col_, row_, bytes)) return fail(*e);
        if (cell->formula)
            if (auto e = budget_.add_value_bytes(cell->text.size())) return fail(*e);
        // cells.size() before the push is the index the new cell is about to take.
        if (shared_string)
            pending_.push_back({sst_index, sheet_index_, static_cast<std::uint32_t>(cells.size())});
        cells.push_back(
            {{static_cast<std::uint32_t>(row_), static_cast<std::uint32_t>(col_)}, std::move(*cell)});
    }

    std::string name_;
    std::uint32_t sheet_index_;
    ImportBudget &budget_;
    const std::vector<std::optional<NumberFormat>> &formats_;
    bool date1904_;
    std::vector<PendingString> &pending_;
    // Shared formulas by si, for this sheet only.
    std::unordered_map<std::string, SharedFormula> shared_;

    bool in_data_ = false, in_cell_ = false, in_is_ = false, in_rph_ = false;
    bool have_row_ = false, have_col_ = false;
    std::uint64_t row_ = 0, col_ = 0;
    std::string type_;
    std::optional<NumberFormat> style_;
    bool has_v_ = false, has_f_ = false, has_is_ = false, f_shared_ = false;
    std::string f_si_, f_ref_;
    std::string value_, formula_, inline_;
    // The buffer that text() appends to, or null when no text is wanted.
    std::string *capture_ = nullptr;
};

// ---- shared strings, read after the sheets so that only the strings in use are kept ----

class SharedStringsHandler : public XmlHandler {
  public:
    SharedStringsHandler(std::vector<PendingString> &pending, std::vector<std::vector<PlacedCell>> &sheets,
                         ImportBudget &budget)
        : pending_(pending), sheets_(sheets), budget_(budget) {}

    void start(XmlName n, const XmlAttrs &) override {
        std::string_view l = n.local;
        if (l == "si") {
            in_si_ = true;
            // text_ is cleared per si and not per t, so the runs of a rich string are joined.
            text_.clear();
        } else if (l == "rPh") {
            in_rph_ = true;
        } else if (l == "t" && in_si_ && !in_rph_ && wanted()) {
            capturing_ = true;
        }
    }

    void end(XmlName n) override {
        std::string_view l = n.local;
        if (l == "t") {
            capturing_ = false;
        } else if (l == "rPh") {
            in_rph_ = false;
        } else if (l == "si") {
            in_si_ = false;
            if (wanted()) {
                std::string value = decode_ooxml_escapes(text_);
                // Several cells that use the same string sit next to each other after the sort,
                // and each receives a copy.
                for (; next_ < pending_.size() && pending_[next_].sst == index_; ++next_) {
                    const auto &p = pending_[next_];
                    auto &cell = sheets_[p.sheet][p.cell].cell;
                    // Formula cells count the string as value bytes, and other cells as plain
                    // bytes.
                    auto e = cell.formula ? budget_.add_value_bytes(value.size())
                                          : budget_.add_bytes(value.size());
                    if (e) return fail(*e);
                    cell.text = value;
                }
            }
            ++index_;
            // Parsing stops once every pending cell is served. An sst index past the last si
            // leaves its cell empty, and read_xlsx later drops it.
            if (next_ == pending_.size()) finish();
        }
    }

    void text(std::string_view piece) override {
        if (!capturing_) return;
        if (auto e = ImportBudget::check_cell_bytes(text_.size() + piece.size())) return fail(*e);
        text_.append(piece);
    }

  private:
    // True when the next pending cell wants the current si.
    bool wanted() const { return next_ < pending_.size() && pending_[next_].sst == index_; }

    std::vector<PendingString> &pending_;
    std::vector<std::vector<PlacedCell>> &sheets_;
    ImportBudget &budget_;
    std::size_t next_ = 0;
    std::uint32_t index_ = 0;
    bool in_si_ = false, in_rph_ = false, capturing_ = false;
    std::string text_;
};

} // namespace

// Encrypted packages are compound files, so the OLE2_MAGIC prefix is checked first. The stream
// name is then searched in its two-byte form, each ASCII letter followed by a zero byte.
bool is_encrypted_package(std::string_view bytes) {
    static constexpr std::string_view OLE2_MAGIC = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (!bytes.starts_with(OLE2_MAGIC)) return false;
    // The stream names of an encrypted package, as the compound file's directory spells them.
    static const std::string name = [] {
        std::string s;
        for (char c : std::string_view("EncryptedPackage")) {
            s.push_back(c);
            s.push_back('\0');
        }
        return s;
    }();
    return bytes.find(name) != std::string_view::npos;
}

// The steps must run in this order. The encryption check comes first, because the binary test
// below matches encrypted files too. Then the root relationships locate the workbook, the styles
// are read before any sheet (sheets look up formats by index), and shared strings are read last,
// so only the strings in use are kept.
std::expected<std::vector<SheetGrid>, std::string> read_xlsx(std::string bytes) {
    if (is_encrypted_package(bytes))
        return std::unexpected(std::string("the workbook is password protected"));
    // These are the first four bytes of OLE2_MAGIC: a compound file that is not encrypted.
    if (bytes.starts_with("\xD0\xCF\x11\xE0"))
        return std::unexpected(
            std::string("the file is not a valid XLSX file: it is an older binary workbook"));
    auto opened = ZipReader::open(std::move(bytes), "XLSX");
    if (!opened) return std::unexpected(opened.error());
    ZipReader &zip = *opened;

    auto root_rels = read_rels(zip, "_rels/.rels");
    if (!root_rels) return std::unexpected(root_rels.error());
    std::string workbook_part = "xl/workbook.xml";
    for (const auto &[id, rel] : *root_rels)
        if (type_is(rel.type, "officeDocument")) workbook_part = resolve_target("", rel.target);
    if (!zip.has(workbook_part)) return std::unexpected(zip.damaged(workbook_part + " is missing"));

    auto wb_rels = read_rels(zip, rels_part_for(workbook_part));
    if (!wb_rels) return std::unexpected(wb_rels.error());
    WorkbookHandler wb;
    if (auto r = parse_xml_member(zip, workbook_part, wb); !r) return std::unexpected(r.error());

    std::string base = part_dir(workbook_part);
    std::string styles_part, strings_part;
    for (const auto &[id, rel] : *wb_rels) {
        if (type_is(rel.type, "styles")) styles_part = resolve_target(base, rel.target);
        if (type_is(rel.type, "sharedStrings")) strings_part = resolve_target(base, rel.target);
    }

    StylesHandler styles;
    // Without a styles part, formats is empty and every cell has no style format.
    if (!styles_part.empty() && zip.has(styles_part))
        if (auto r = parse_xml_member(zip, styles_part, styles); !r) return std::unexpected(r.error());
    auto formats = cell_formats(styles);

    ImportBudget budget(workbook_cells_message());
    std::vector<std::string> names;
    std::vector<std::vector<PlacedCell>> sheet_cells;
    std::vector<PendingString> pending;
    // Each kept sheet's index is sheet_cells.size(), so skipped entries leave no gap between
    // PendingString.sheet and sheet_cells.
    for (const auto &entry : wb.sheets) {
        auto rel = wb_rels->find(entry.rel_id);
        if (rel == wb_rels->end() || !type_is(rel->second.type, "worksheet"))
            continue; // chart sheets and such
        if (auto e = budget.add_sheet()) return std::unexpected(*e);
        std::string part = resolve_target(base, rel->second.target);
        SheetHandler sheet(entry.name, static_cast<std::uint32_t>(sheet_cells.size()), budget, formats,
                           wb.date1904, pending);
        if (auto r = parse_xml_member(zip, part, sheet); !r) return std::unexpected(r.error());
        names.push_back(entry.name);
        sheet_cells.push_back(std::move(sheet.cells));
    }

    if (!pending.empty()) {
        // The sort is stable, so cells that share an sst keep their sheet and cell order.
        // SharedStringsHandler relies on ascending sst.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const PendingString &a, const PendingString &b) { return a.sst < b.sst; });
        // Missing shared strings are an error only when some cell refers to them.
        if (strings_part.empty() || !zip.has(strings_part))
            return std::unexpected(zip.damaged("the shared strings are missing"));
        SharedStringsHandler strings(pending, sheet_cells, budget);
        if (auto r = parse_xml_member(zip, strings_part, strings); !r) return std::unexpected(r.error());
    }

    std::vector<SheetGrid> grids;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto &cells = sheet_cells[i];
        // A string cell whose text turned out empty (or missing) is no cell, unless it has a formula.
        std::erase_if(cells, [](const PlacedCell &c) { return c.cell.text.empty() && !c.cell.formula; });
        grids.emplace_back(names[i], std::move(cells));
    }
    return grids;
}

std::expected<std::vector<SheetGrid>, std::string> import_xlsx(const std::filesystem::path &path) {
    // The file is read with a size cap before any parsing.
    auto bytes = read_file_capped(path, MAX_IMPORT_FILE_BYTES);
    if (!bytes) return std::unexpected(bytes.error());
    return read_xlsx(std::move(*bytes));
}

} // namespace plenko::interchange
