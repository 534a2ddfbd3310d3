/*
 * Builds an OpenDocument spreadsheet package from sheet grids: a fixed manifest, a content member
 * with one table per grid, and a mimetype member, all handed to ZipWriter by write_ods.
 * ods_content writes the shared automatic styles once, then each grid through write_table.
 * write_table walks only populated rows and cells and fills the gaps with repeated empty rows and
 * cells. Each present cell goes through cell_element, which picks the value type and style name
 * from the cell's format. That style name must match one of the co-prefixed cell styles built in
 * ods_automatic_styles.
 */
#include "src/interchange/ods_writer.hpp"

#include <cmath>

#include "src/formula/cell_display.hpp"
#include "src/formula/reference_spans.hpp"
#include "src/interchange/formula_export.hpp"
#include "src/interchange/number_text.hpp"
#include "src/interchange/sheet_names.hpp"
#include "src/interchange/xml_text.hpp"
#include "src/interchange/zip_writer.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number.hpp"
#include "src/model/text.hpp"

namespace plenko::interchange {

namespace {

using model::Currency;
using model::FormatKind;

constexpr std::string_view XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Each data style is named "ce" plus the currency code, which is the name ods_automatic_styles
// links the matching "co" cell style to. JPY uses the zero-decimal number, EUR puts its symbol
// after the number behind a space, and CHF uses a text suffix rather than a currency-symbol
// element.
std::string currency_style(Currency c) {
    const std::string number2 = "<number:number number:decimal-places=\"2\" number:min-integer-digits=\"1\" "
                                "number:grouping=\"true\"/>";
    const std::string number0 = "<number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\" "
                                "number:grouping=\"true\"/>";
    auto symbol = [](std::string_view s) {
        return "<number:currency-symbol>" + std::string(s) + "</number:currency-symbol>";
    };
    std::string body;
    switch (c) {
    case Currency::USD:
    case Currency::CAD:
    case Currency::AUD:
        body = symbol("$") + number2;
        break;
    case Currency::EUR:
        body = number2 + "<number:text> </number:text>" + symbol("\xE2\x82\xAC");
        break;
    case Currency::GBP:
        body = symbol("\xC2\xA3") + number2;
        break;
    case Currency::JPY:
        body = symbol("\xC2\xA5") + number0;
        break;
    case Currency::CNY:
        body = symbol("\xC2\xA5") + number2;
        break;
    case Currency::CHF:
        body = number2 + "<number:text> CHF</number:text>";
        break;
    case Currency::INR:
        body = symbol("\xE2\x82\xB9") + number2;
        break;
    }
    return "<number:currency-style style:name=\"ce" + std::string(model::currency_code(c)) + "\">" + body +
           "</number:currency-style>";
}

// Both loops in ods_automatic_styles iterate this list. cell_element names a currency cell's style
// "co" plus its code, so each currency a cell can carry needs an entry here to have a defined
// style.
constexpr Currency STYLE_ORDER[] = {Currency::USD, Currency::EUR, Currency::GBP, Currency::JPY, Currency::CNY,
                                    Currency::CHF, Currency::INR, Currency::CAD, Currency::AUD};

// Text of a paragraph: runs of spaces, leading spaces, tabs and CRs spelled so that they
// survive white-space collapsing and line-end normalisation.
std::string paragraph_body(std::string_view line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // A run that starts mid-line keeps one literal space and spells the rest as text:s. For
        // example, "a   b" gives "a", a space, <text:s text:c="2"/>, then "b". A leading run of
        // two gives <text:s text:c="2"/> alone. A single space between words gives just the space.
        if (c == ' ') {
            std::size_t j = i;
            while (j < line.size() && line[j] == ' ')
                ++j;
            std::size_t run = j - i;
            if (i > 0) {
                out += ' ';
                --run;
            }
            if (run == 1)
                out += "<text:s/>";
            else if (run > 1)
                out += "<text:s text:c=\"" + std::to_string(run) + "\"/>";
            i = j;
        } else if (c == '\t') {
            out += "<text:tab/>";
            ++i;
        } else if (c == '\r') {
            out += "&#13;"; // written as itself, a reader would see LF
            ++i;
        } else {
            // Copies everything up to the next space, tab or CR in one escaped chunk.
            std::size_t j = line.find_first_of(" \t\r", i);
            if (j == std::string_view::npos) j = line.size();
            out += xml_escape_text(line.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

// One <text:p> per line of the text.
std::string paragraphs(std::string_view raw) {
    // Characters XML cannot hold are dropped first, so the split works on the cleaned text. An
    // empty text still yields one empty paragraph, and a trailing newline yields an extra empty
    // one.
    std::string text = xml_clean(raw);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        std::string_view line =
            std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        out += "<text:p>" + paragraph_body(line) + "</text:p>";
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// A formula that does not parse still goes out, its references in OpenFormula form.
std::string fallback_openformula(std::string_view raw) {
    std::string_view body = raw.starts_with('=') ? raw.substr(1) : raw;
    std::string out;
    std::size_t byte = 0;
    // Span offsets count Unicode scalars, so they are turned into byte offsets before slicing;
    // text between references is copied unchanged. For example, "=SUM(A1:B2)+C3" becomes
    // "SUM([.A1:.B2])+[.C3]".
    for (const auto &span : formula::tokenize_formula_refs(body)) {
        std::size_t start_byte = model::byte_offset_of_scalar(body, span.start);
        std::size_t end_byte = model::byte_offset_of_scalar(body, span.end);
        out.append(body.substr(byte, start_byte - byte));
        // A one-cell reference written as a range (its label holds ':') keeps the range form.
        if (span.c1 == span.c2 && span.r1 == span.r2 && span.label.find(':') == std::string::npos)
            out += "[." + model::format_a1(span.c1, span.r1) + "]";
        else
            out +=
                "[." + model::format_a1(span.c1, span.r1) + ":." + model::format_a1(span.c2, span.r2) + "]";
        byte = end_byte;
    }
    out.append(body.substr(byte));
    return out;
}

// Returns an empty string when there is no formula, so callers can always splice the result into
// the start tag. The printed form is preferred, and the fallback is used only when export_formula
// gives nothing.
std::string formula_attr(const GridCell &cell) {
    if (!cell.formula) return "";
    auto printed = export_formula(*cell.formula, FormulaDialect::OpenFormula);
    std::string text = "of:=" + (printed ? *printed : fallback_openformula(*cell.formula));
    return " table:formula=\"" + xml_escape_attr(xml_clean(text)) + "\"";
}

std::string cell_element(const GridCell &cell) {
    std::string formula = formula_attr(cell);
    // The exact stored number wins over parsing the text. A Text format keeps even a numeric cell
    // a string, and a non-finite value falls through to the boolean or string forms.
    std::optional<double> value = cell.number;
    if (!value) value = model::parse_decimal(cell.text, true);
    if (value && std::isfinite(*value) && cell.format.kind != FormatKind::Text) {
        std::string style, type = "float";
        switch (cell.format.kind) {
        // A date goes out as a float value with the date style, not as a date value type.
        case FormatKind::Date:
            style = "coDate";
            break;
        case FormatKind::Percent:
            style = "coPct";
            type = "percentage";
            break;
        case FormatKind::Currency:
            style = "co" + std::string(model::currency_code(cell.format.currency));
            type = "currency";
            break;
        default:
            break;
        }
        std::string out = "<table:table-cell";
        if (!style.empty()) out += " table:style-name=\"" + style + "\"";
        out += formula + " office:value-type=\"" + type + "\" office:value=\"" +
               model::shortest_plain(*value) + "\">";
        // The paragraph shows the value formatted by the cell's format, not cell.text.
        out += paragraphs(formula::cell_display_text(formula::CellValue{*value}, cell.format));
        return out + "</table:table-cell>";
    }
    // Reached only when there is no finite number. Any text other than a case-insensitive "true"
    // becomes false.
    if (cell.format.kind == FormatKind::Boolean) {
        bool t = model::ascii_iequals(cell.text, "true");
        return "<table:table-cell" + formula + " office:value-type=\"boolean\" office:boolean-value=\"" +
               (t ? "true" : "false") + "\"><text:p>" + (t ? "TRUE" : "FALSE") +
               "</text:p></table:table-cell>";
    }
    return "<table:table-cell" + formula + " office:value-type=\"string\">" + paragraphs(cell.text) +
           "</table:table-cell>";
}

std::string empty_cells(std::uint64_t n) {
    if (n == 0) return "";
    if (n == 1) return "<table:table-cell/>";
    return "<table:table-cell table:number-columns-repeated=\"" + std::to_string(n) + "\"/>";
}

void write_table(std::string &out, const SheetGrid &grid, const std::string &name) {
    // Both extents are at least 1, so a grid without cells still writes one row of one empty cell.
    // Arithmetic is 64-bit so that a position + 1 at the u32 edge does not wrap.
    const std::uint64_t width = std::max<std::uint32_t>(grid.col_count(), 1);
    const std::uint64_t height = std::max<std::uint32_t>(grid.row_count(), 1);
    out += "<table:table table:name=\"" + xml_escape_attr(name) + "\">";
    out += "<table:table-column table:number-columns-repeated=\"" + std::to_string(width) + "\"/>";
    auto empty_rows = [&](std::uint64_t n) {
        if (n == 0) return;
        out += "<table:table-row";
        if (n > 1) out += " table:number-rows-repeated=\"" + std::to_string(n) + "\"";
        out += ">" + empty_cells(width) + "</table:table-row>";
    };
    std::uint64_t next_row = 0;
    for (const auto &row : populated_rows(grid)) {
        // Fills the gap since the previous populated row. For example, with cells in rows 0 and 5
        // and height 10, this writes row 0, a 4-row repeat for rows 1 to 4, row 5, then a final
        // 4-row repeat.
        empty_rows(row.row - next_row);
        out += "<table:table-row>";
        std::uint64_t next_col = 0;
        for (const auto &pc : row.cells) {
            out += empty_cells(pc.pos.col - next_col);
            out += cell_element(pc.cell);
            next_col = std::uint64_t{pc.pos.col} + 1;
        }
        // Pads every row out to the declared column count so all rows have the same width.
        out += empty_cells(width - next_col);
        out += "</table:table-row>";
        next_row = std::uint64_t{row.row} + 1;
    }
    empty_rows(height - next_row);
    out += "</table:table>";
}

} // namespace

// Built once on first call and shared. It lists only the package root and content.xml.
const std::string &ods_manifest() {
    static const std::string manifest =
        std::string(XML_DECL) +
        "\n<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">\n"
        " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
        " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        "</manifest:manifest>";
    return manifest;
}

const std::string &ods_automatic_styles() {
    // Built once. The "ce" data styles come first, then one "co" table-cell style per name
    // pointing at them, including coPct and coDate used by cell_element.
    static const std::string styles = [] {
        std::string s;
        for (auto c : STYLE_ORDER)
            s += currency_style(c);
        s += "<number:percentage-style style:name=\"cePct\"><number:number number:decimal-places=\"2\" "
             "number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>";
        s += "<number:date-style style:name=\"ceDate\"><number:year number:style=\"long\"/>"
             "<number:text>-</number:text><number:month number:style=\"long\"/><number:text>-</number:text>"
             "<number:day number:style=\"long\"/></number:date-style>";
        std::vector<std::string> names;
        for (auto c : STYLE_ORDER)
            names.emplace_back(model::currency_code(c));
        names.emplace_back("Pct");
        names.emplace_back("Date");
        for (const auto &n : names)
            s += "<style:style style:name=\"co" + n +
                 "\" style:family=\"table-cell\" style:data-style-name=\"ce" + n + "\"/>";
        return s;
    }();
    return styles;
}

std::string ods_content(std::span<const SheetGrid> grids) {
    std::string out = std::string(XML_DECL) + "\n";
    out += "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
           "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\">";
    out += "<office:automatic-styles>" + ods_automatic_styles() + "</office:automatic-styles>";
    out += "<office:body><office:spreadsheet>";
    // A limit of 0 means no length cut. Names are cleaned, then made unique without regard to
    // case, in grid order.
    UniqueSheetNames names(0);
    for (const auto &g : grids)
        write_table(out, g, names.take(clean_ods_sheet_name(g.name())));
    out += "</office:spreadsheet></office:body></office:document-content>";
    return out;
}

std::expected<void, std::string> write_ods(const std::filesystem::path &path,
                                           std::span<const SheetGrid> grids) {
    ZipWriter zip;
    // The mimetype member is added first and, unlike the others, with the flag false; OpenDocument
    // readers expect it first and stored uncompressed.
    zip.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false);
    zip.add("META-INF/manifest.xml", ods_manifest(), true);
    zip.add("content.xml", ods_content(grids), true);
    return zip.write(path);
}

} // namespace plenko::interchange
