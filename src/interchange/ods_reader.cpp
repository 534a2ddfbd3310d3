// ODS import over the archive reader and streaming XML.
#include <cstring>
#include <unordered_map>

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

// The cap on entries in each of the two style maps; names past it are dropped.
constexpr std::size_t MAX_STYLES = 65536;
// Namespace URIs as the XML stream reports them, matched against `XmlName::ns`.
constexpr std::string_view NS_TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view NS_TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view NS_OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view NS_STYLE = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view NS_NUMBER = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
constexpr std::string_view NS_DRAW = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr std::string_view NS_DR3D = "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0";

// True only when both the namespace and the local name match.
bool is(XmlName n, std::string_view ns, std::string_view local) {
    return n.ns == ns && n.local == local;
}

// A repeat count: at least 1; absurd values saturate (the limits stop them anyway).
std::uint64_t repeat_count(const char *v) {
    if (!v) return 1;
    std::string_view s(v);
    // Only the first 12 characters are parsed, so "1234567890123456" counts as 123456789012. Zero,
    // or text that does not parse, counts as 1.
    auto n = model::parse_u64(s.size() > 12 ? s.substr(0, 12) : s);
    if (!n || *n == 0) return 1;
    return *n;
}

// A cell of the current row, held until the row ends. `col` is its first column and `repeat` is
// the number of column copies it stands for.
struct CellBuffer {
    std::uint64_t col;
    std::uint64_t repeat;
    GridCell cell;
};

// Streaming handler fed styles.xml and then content.xml, keeping its state across both. It learns
// which data style each cell style names, then reads each top-level table into one `SheetGrid`.
// Cells wait in a row buffer until the row ends so that row repeats can be expanded, and every
// cell is charged against the shared `ImportBudget`.
class ContentHandler : public XmlHandler {
  public:
    explicit ContentHandler(ImportBudget &budget) : budget_(budget) {}

    std::vector<SheetGrid> grids;

    void start(XmlName n, const XmlAttrs &a) override {
        // While a subtree is being skipped, only the nesting depth is counted, so the skip ends
        // exactly at the matching close.
        if (skip_depth_) {
            ++skip_depth_;
            return;
        }
        if (in_cell_) return start_in_cell(n, a);
        if (n.ns == NS_NUMBER || n.ns == NS_STYLE) return start_style(n, a);
        if (is(n, NS_TABLE, "null-date")) {
            // The null date shifts floats that have a date style. Without it, the offset stays 0.
            if (auto s = parse_iso_date_time(a.get("date-value") ? a.get("date-value") : "")) null_date_ = *s;
        } else if (is(n, NS_TABLE, "table")) {
            // A table inside a table is skipped whole, so that its cells never reach the outer
            // sheet.
            if (in_table_) {
                skip_depth_ = 1;
                return;
            }
            if (auto e = budget_.add_sheet()) return fail(*e);
            in_table_ = true;
            const char *name = a.get_ns(NS_TABLE, "name");
            // A table without a name becomes "Sheet{n}", with n = the count of grids already read
            // + 1.
            sheet_name_ = name ? name : "Sheet" + std::to_string(grids.size() + 1);
            cells_.clear();
            row_ = 0;
        } else if (!in_table_) {
            return;
        } else if (is(n, NS_TABLE, "table-row")) {
            row_repeat_ = repeat_count(a.get_ns(NS_TABLE, "number-rows-repeated"));
            col_ = 0;
            row_cells_.clear();
            row_pending_ = 0;
        } else if (is(n, NS_TABLE, "table-cell") || is(n, NS_TABLE, "covered-table-cell")) {
            start_cell(a);
        } else if (n.ns == NS_OFFICE && n.local == "forms") {
            skip_depth_ = 1;
        }
    }

    void end(XmlName n) override {
        if (skip_depth_) {
            --skip_depth_;
            return;
        }
        if (in_cell_) {
            if (is(n, NS_TABLE, "table-cell") || is(n, NS_TABLE, "covered-table-cell")) return end_cell();
            // Tracks nested paragraphs, so that only text inside a paragraph counts as cell text.
            if (is(n, NS_TEXT, "p") || is(n, NS_TEXT, "h")) --p_depth_;
            return;
        }
        if (n.ns == NS_NUMBER || n.ns == NS_STYLE) return end_style(n);
        if (!in_table_) return;
        if (is(n, NS_TABLE, "table-row")) {
            end_row();
        } else if (is(n, NS_TABLE, "table")) {
            in_table_ = false;
            // The sheet is kept only when its table closes.
            grids.emplace_back(sheet_name_, std::move(cells_));
            cells_.clear();
        }
    }

    void text(std::string_view piece) override {
        if (skip_depth_) return;
        if (in_cell_ && p_depth_ > 0)
            append(piece);
        else if (style_text_ && in_data_style_)
            style_literals_.append(piece.substr(0, 256));
    }

  private:
    // ---- data styles: which cell styles mean dates, times, percentages and so on ----

    void start_style(XmlName n, const XmlAttrs &a) {
        // Maps a cell style to its data style by name. A later style with the same name overwrites
        // the earlier one, and new names past `MAX_STYLES` are dropped.
        if (n.ns == NS_STYLE && n.local == "style") {
            const char *name = a.get_ns(NS_STYLE, "name");
            const char *data = a.get_ns(NS_STYLE, "data-style-name");
            if (name && data && cell_styles_.size() < MAX_STYLES) cell_styles_[name] = data;
            return;
        }
        if (n.ns != NS_NUMBER) return;
        // The element name picks the kind. The currency kind is provisional here and is resolved
        // by `end_style` from the literals.
        std::optional<NumberFormat> kind;
        if (n.local == "date-style")
            kind = NumberFormat::date(model::DateStyle::Iso);
        else if (n.local == "time-style")
            kind = NumberFormat::time(model::TimeClock::H24);
        else if (n.local == "percentage-style")
            kind = NumberFormat::percent();
        else if (n.local == "currency-style")
            kind = NumberFormat::of_currency(model::Currency::USD);
        else if (n.local == "number-style")
            kind = NumberFormat::general();
        else if (n.local == "boolean-style")
            kind = NumberFormat::boolean();
        else if (n.local == "text-style")
            kind = NumberFormat::text();
        if (kind) {
            in_data_style_ = true;
            const char *name = a.get_ns(NS_STYLE, "name");
            data_style_name_ = name ? name : "";
            data_style_ = *kind;
            style_literals_.clear();
            style_decimals_ = false;
            style_grouping_ = false;
            return;
        }
        // Child elements refine the data style that is open.
        if (!in_data_style_) return;
        if (n.local == "am-pm" && data_style_.kind == FormatKind::Time)
            data_style_.clock = model::TimeClock::H12;
        if (n.local == "number") {
            const char *places = a.get_ns(NS_NUMBER, "decimal-places");
            // Any decimal-places value other than "0" counts as decimals; this is passed on to
            // `currency_in_text`.
            if (places && std::strcmp(places, "0") != 0) style_decimals_ = true;
            const char *grouping = a.get_ns(NS_NUMBER, "grouping");
            if (grouping && std::strcmp(grouping, "true") == 0) style_grouping_ = true;
        }
        // Literal text is collected only inside currency-symbol and text elements.
        if (n.local == "currency-symbol" || n.local == "text") style_text_ = true;
    }

    void end_style(XmlName n) {
        if (n.ns != NS_NUMBER) return;
        if (n.local == "currency-symbol" || n.local == "text") {
            style_text_ = false;
            return;
        }
        // Only a closing "*-style" element ends the data style; its children pass through here.
        if (!in_data_style_ || !n.local.ends_with("-style")) return;
        in_data_style_ = false;
        // A currency style becomes the currency found in its literals, or a plain number when none
        // is found.
        if (data_style_.kind == FormatKind::Currency) {
            auto c = currency_in_text(style_literals_, style_decimals_);
            data_style_ = c ? NumberFormat::of_currency(*c) : NumberFormat::number();
        }
        // A general style that has grouping but no currency becomes a number format.
        if (data_style_.kind == FormatKind::General) {
            // A number style may spell a currency as plain text ("#,##0.00 €").
            if (auto c = currency_in_text(style_literals_, style_decimals_))
                data_style_ = NumberFormat::of_currency(*c);
            else if (style_grouping_)
                data_style_ = NumberFormat::number();
        }
        // An unnamed data style cannot be referred to, so it is not recorded.
        if (!data_style_name_.empty() && data_styles_.size() < MAX_STYLES)
            data_styles_[data_style_name_] = data_style_;
    }

    // Two lookups: cell style to data-style name, then name to format. If either is missing, the
    // result is none.
    std::optional<NumberFormat> style_format(const char *style_name) const {
        if (!style_name) return std::nullopt;
        auto s = cell_styles_.find(style_name);
        if (s == cell_styles_.end()) return std::nullopt;
        auto d = data_styles_.find(s->second);
        if (d == data_styles_.end()) return std::nullopt;
        return d->second;
    }

    // ---- cells ----

    void start_cell(const XmlAttrs &a) {
        // Resets all per-cell state, since one handler reads every cell.
        in_cell_ = true;
        p_depth_ = 0;
        paragraphs_ = 0;
        text_.clear();
        col_repeat_ = repeat_count(a.get_ns(NS_TABLE, "number-columns-repeated"));
        const char *type = a.get_ns(NS_OFFICE, "value-type");
        type_ = type ? type : "";
        auto get = [&](std::string_view local) {
            const char *v = a.get_ns(NS_OFFICE, local);
            return std::string(v ? v : "");
        };
        value_ = get("value");
        date_value_ = get("date-value");
        time_value_ = get("time-value");
        bool_value_ = get("boolean-value");
        currency_ = get("currency");
        // An error result is spelled only in the paragraph ("#DIV/0!"), beside an empty string value.
        const char *calc_type = a.get_ns("calcext", "value-type");
        is_error_ = calc_type && std::strcmp(calc_type, "error") == 0;
        // A string-value attribute supersedes the paragraphs, except on error cells, whose only
        // spelling is the paragraph.
        has_string_value_ = !is_error_ && a.get_ns(NS_OFFICE, "string-value") != nullptr;
        if (has_string_value_) {
            text_ = get("string-value");
            if (auto e = ImportBudget::check_cell_bytes(text_.size())) fail(*e);
        }
        const char *f = a.get_ns(NS_TABLE, "formula");
        // Checked before it is converted: converting costs many times the text's size.
        if (f)
            if (auto e = ImportBudget::check_cell_bytes(std::strlen(f))) return fail(*e);
        // Cleared for each cell so that `lost_` reports only what this cell's formula dropped.
        lost_ = {};
        formula_ = f ? std::optional<std::string>(
                           convert_imported_formula(f, FormulaDialect::OpenFormula, sheet_name_, &lost_))
                     : std::nullopt;
        // Resolved through both style maps, which is why styles.xml is read first.
        style_ = style_format(a.get_ns(NS_TABLE, "style-name"));
    }

    void start_in_cell(XmlName n, const XmlAttrs &a) {
        // A comment, or a shape anchored to the cell: their paragraphs are not the cell's text.
        if ((n.ns == NS_OFFICE && n.local == "annotation") || n.ns == NS_DRAW || n.ns == NS_DR3D) {
            skip_depth_ = 1;
            return;
        }
        if (n.ns != NS_TEXT) return;
        if (n.local == "p" || n.local == "h") {
            // Top-level paragraphs after the first are preceded by "\n": two paragraphs "a" and
            // "b" give "a\nb".
            if (p_depth_ == 0 && paragraphs_++ > 0) append("\n");
            ++p_depth_;
        } else if (p_depth_ > 0 && n.local == "s") {
            // A space run of c characters (1 when absent) is size-checked before the spaces are
            // built.
            auto c = repeat_count(a.get_ns(NS_TEXT, "c"));
            if (auto e = ImportBudget::check_cell_bytes(text_.size() + c)) return fail(*e);
            append(std::string(c, ' '));
        } else if (p_depth_ > 0 && n.local == "tab") {
            append("\t");
        } else if (p_depth_ > 0 && n.local == "line-break") {
            append("\n");
        }
    }

    void append(std::string_view piece) {
        if (has_string_value_) return; // the attribute holds the text already
        if (auto e = ImportBudget::check_cell_bytes(text_.size() + piece.size())) return fail(*e);
        text_.append(piece);
    }

    std::optional<GridCell> value_cell() {
        GridCell c;
        // A number cell also carries its round-trip text.
        auto number_cell = [&](double x, NumberFormat fmt) {
            c.number = x;
            c.text = round_trip_text(x);
            c.format = fmt;
            return c;
        };
        if (is_error_) {
            // An error cell with no paragraph text yields no value.
            if (text_.empty()) return std::nullopt;
            c.text = text_;
            c.format = NumberFormat::text();
            return c;
        }
        if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
            // An unparsable value falls back to the cell's displayed text as text, or to no value
            // when that text is empty.
            auto x = model::parse_decimal(model::trim_white_space(value_), true);
            if (!x)
                return text_.empty() ? std::nullopt
                                     : std::optional<GridCell>(GridCell{text_, {}, NumberFormat::text(), {}});
            NumberFormat fmt = style_.value_or(NumberFormat::general());
            // Percentage always wins. For currency, the office:currency code wins, then the
            // style's own currency, then a plain number.
            if (type_ == "percentage") fmt = NumberFormat::percent();
            if (type_ == "currency") {
                if (auto code = model::parse_currency_code(currency_))
                    fmt = NumberFormat::of_currency(*code);
                else if (fmt.kind != FormatKind::Currency)
                    fmt = NumberFormat::number();
            }
            // A boolean or text style does not fit a float value, so it falls back to general.
            if (fmt.kind == FormatKind::Boolean || fmt.kind == FormatKind::Text)
                fmt = NumberFormat::general();
            double v = *x;
            // Under a date style the float counts days from the null date: with a null-date serial
            // N, a value of 45000 becomes N + 45000.
            if (fmt.kind == FormatKind::Date) v += null_date_;
            return number_cell(v, fmt);
        }
        if (type_ == "date") {
            auto serial = parse_iso_date_time(model::trim_white_space(date_value_));
            if (!serial)
                return text_.empty() ? std::nullopt
                                     : std::optional<GridCell>(GridCell{text_, {}, NumberFormat::text(), {}});
            // Always stored with the ISO date format, even when the value has a time part.
            return number_cell(*serial, NumberFormat::date(model::DateStyle::Iso));
        }
        if (type_ == "time") {
            auto days = parse_iso_duration(model::trim_white_space(time_value_));
            if (!days)
                return text_.empty() ? std::nullopt
                                     : std::optional<GridCell>(GridCell{text_, {}, NumberFormat::text(), {}});
            // A time style keeps its clock (12 or 24 hour); anything else becomes a 24-hour time.
            NumberFormat fmt = style_ && style_->kind == FormatKind::Time
                                   ? *style_
                                   : NumberFormat::time(model::TimeClock::H24);
            return number_cell(*days, fmt);
        }
        if (type_ == "boolean") {
            std::string_view b = model::trim_white_space(bool_value_);
            // Only "true" or "1" reads as TRUE; any other value reads as FALSE.
            c.text = (b == "true" || b == "1") ? "TRUE" : "FALSE";
            c.format = NumberFormat::boolean();
            return c;
        }
        // Any other non-void type is read as text.
        if (type_ == "string" || (!type_.empty() && type_ != "void")) {
            if (text_.empty()) return std::nullopt;
            c.text = text_;
            c.format = NumberFormat::text();
            return c;
        }
        return std::nullopt;
    }

    void end_cell() {
        in_cell_ = false;
        auto cell = value_cell();
        // A formula without a cached value still becomes a cell, starting out empty.
        if (cell || formula_) {
            if (!cell) cell = GridCell{};
            if (formula_) {
                cell->formula = std::move(formula_);
                cell->lost = lost_;
            }
            // The row's cells are placed when it ends; the limits are checked as each arrives so
            // that a row of millions of cells is refused before it is held.
            row_pending_ += col_repeat_;
            if (budget_.cells() + row_pending_ > MAX_IMPORT_CELLS) return fail(workbook_cells_message());
            // Written so that `col_ + col_repeat_` cannot overflow while the range is kept within
            // `MAX_COLS`.
            if (col_ >= model::MAX_COLS || col_repeat_ > model::MAX_COLS - col_)
                return fail(OUTSIDE_GRID_MESSAGE);
            row_cells_.push_back({col_, col_repeat_, std::move(*cell)});
        }
        // Empty cells still advance the column; the sum saturates rather than wrapping.
        col_ = col_repeat_ > UINT64_MAX - col_ ? UINT64_MAX : col_ + col_repeat_;
    }

    // Every copy of a repeated cell counts against the limits; empty repeats cost nothing.
    void end_row() {
        if (!row_cells_.empty()) {
            // Each row copy times each column copy passes through `add_cell` with its own
            // coordinates. The loop stops as soon as the handler has failed.
            for (std::uint64_t r = 0; r < row_repeat_ && !failed(); ++r) {
                for (const auto &b : row_cells_) {
                    for (std::uint64_t k = 0; k < b.repeat; ++k) {
                        std::uint64_t col = b.col + k, row = row_ + r;
                        const GridCell &cell = b.cell;
                        // A formula cell is charged by its formula's length, plus its value text
                        // as value bytes.
                        std::size_t bytes = cell.formula ? cell.formula->size() : cell.text.size();
                        if (auto e = budget_.add_cell(col, row, bytes)) return fail(*e);
                        if (cell.formula)
                            if (auto e = budget_.add_value_bytes(cell.text.size())) return fail(*e);
                        cells_.push_back(
                            {{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)}, cell});
                    }
                }
            }
        }
        // Saturates for the same reason as the column.
        row_ = row_repeat_ > UINT64_MAX - row_ ? UINT64_MAX : row_ + row_repeat_;
    }

    ImportBudget &budget_;
    // 0 when not skipping; otherwise the depth inside the skipped subtree.
    int skip_depth_ = 0;
    bool in_table_ = false;
    std::string sheet_name_;
    std::vector<PlacedCell> cells_;
    std::uint64_t row_ = 0, row_repeat_ = 1, col_ = 0, col_repeat_ = 1;
    std::vector<CellBuffer> row_cells_;
    // Reset at each row start and grown by `end_cell`.
    std::uint64_t row_pending_ = 0; // copies of the cells in row_cells_
    double null_date_ = 0;

    bool in_cell_ = false;
    int p_depth_ = 0;
    int paragraphs_ = 0;
    std::string text_, type_, value_, date_value_, time_value_, bool_value_, currency_;
    bool has_string_value_ = false, is_error_ = false;
    std::optional<std::string> formula_;
    LostReferences lost_; // what the conversion of formula_ dropped
    std::optional<NumberFormat> style_;

    std::unordered_map<std::string, std::string> cell_styles_;
    std::unordered_map<std::string, NumberFormat> data_styles_;
    bool in_data_style_ = false, style_text_ = false, style_decimals_ = false, style_grouping_ = false;
    std::string data_style_name_, style_literals_;
    NumberFormat data_style_;
};

} // namespace

// Refuses a password-protected workbook twice: once on the package itself, and once when the
// manifest (read up to 4 MiB) mentions encryption data.
std::expected<std::vector<SheetGrid>, std::string> read_ods(std::string bytes) {
    if (is_encrypted_package(bytes))
        return std::unexpected(std::string("the workbook is password protected"));
    auto opened = ZipReader::open(std::move(bytes), "ODS");
    if (!opened) return std::unexpected(opened.error());
    ZipReader &zip = *opened;
    if (zip.has("META-INF/manifest.xml")) {
        auto manifest = zip.read("META-INF/manifest.xml", 4 * 1024 * 1024);
        if (!manifest) return std::unexpected(manifest.error());
        if (manifest->find("encryption-data") != std::string::npos)
            return std::unexpected(std::string("the workbook is password protected"));
    }
    // One budget spans all sheets, so the limits apply to the whole workbook.
    ImportBudget budget(workbook_cells_message());
    ContentHandler content(budget);
    // Cell styles may name data styles kept with the common styles.
    if (zip.has("styles.xml"))
        if (auto r = parse_xml_member(zip, "styles.xml", content); !r) return std::unexpected(r.error());
    if (auto r = parse_xml_member(zip, "content.xml", content); !r) return std::unexpected(r.error());
    return std::move(content.grids);
}

std::expected<std::vector<SheetGrid>, std::string> import_ods(const std::filesystem::path &path) {
    // The file is read whole, up to `MAX_IMPORT_FILE_BYTES`.
    auto bytes = read_file_capped(path, MAX_IMPORT_FILE_BYTES);
    if (!bytes) return std::unexpected(bytes.error());
    return read_ods(std::move(*bytes));
}

} // namespace plenko::interchange
