/*
 * Writes grids as a minimal XLSX package: a workbook, one worksheet part per grid, relationships,
 * content types and a styles part. sheet_xml writes each cell as a c element and asks one shared
 * Styles object for the cellXfs index of the cell's format. Styles therefore has to see every
 * sheet before its xml() is produced, so export_xlsx builds all the sheets first and then adds the
 * parts to the ZipWriter. xlsx_num_format gives the code for each format kind, and kinds without a
 * code use style 0.
 */
#include "src/interchange/xlsx_writer.hpp"

#include <cmath>
#include <map>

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

constexpr std::string_view XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view NS_PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships";

// Only an exact match counts. Such text is written back with t="e".
bool is_excel_error(std::string_view t) {
    static constexpr std::string_view errors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                  "#NAME?", "#NUM!",   "#N/A"};
    for (auto e : errors)
        if (t == e) return true;
    return false;
}

// Counts UTF-16 units, where characters above U+FFFF count two. For example, "a" plus one
// four-byte character gives 3.
std::size_t utf16_length(std::string_view text) {
    std::size_t n = 0, i = 0;
    while (i < text.size())
        n += model::decode_utf8(text, i) > 0xFFFF ? 2 : 1;
    return n;
}

// Cell text in OOXML form: characters XML cannot hold as "_xHHHH_" escapes, and an underscore
// that would read as such an escape escaped itself, so every character comes back.
std::string ooxml_text(std::string_view raw) {
    // Invalid UTF-8 is sanitized first, so decode_utf8 below always reads whole characters.
    std::string valid = model::is_valid_utf8(raw) ? std::string(raw) : model::sanitize_utf8(raw);
    std::string out;
    static constexpr char hex[] = "0123456789ABCDEF";
    auto escape = [&](std::uint32_t v) {
        out += "_x";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(v >> shift) & 0xF];
        out += '_';
    };
    // Text such as "_x0041_" would be read back as "A". Its underscore is therefore written as
    // "_x005F_", which gives "_x005F_x0041_", and the reader decodes that back to "_x0041_".
    auto looks_escaped = [&](std::size_t i) {
        if (i + 6 >= valid.size() || valid[i + 1] != 'x' || valid[i + 6] != '_') return false;
        for (std::size_t k = 2; k < 6; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(valid[i + k]))) return false;
        return true;
    };
    std::size_t i = 0;
    while (i < valid.size()) {
        std::size_t start = i;
        char32_t c = model::decode_utf8(valid, i);
        if (c == '_' && looks_escaped(start))
            escape('_');
        else if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF)
            escape(c);
        else
            out.append(valid, start, i - start);
    }
    // A CR written as itself would be read back as LF (XML normalises line ends); a character
    // reference keeps it for every reader.
    std::string escaped;
    // CR is replaced after xml_escape_text, so its "&#13;" is not escaped a second time.
    for (char c : xml_escape_text(out)) {
        if (c == '\r')
            escaped += "&#13;";
        else
            escaped += c;
    }
    return escaped;
}

struct Styles {
    std::map<std::string, int> index_of_code; // code -> cellXfs index
    std::vector<std::string> codes;

    // Formats without a code use index 0, the default xf. Codes are deduplicated by their text:
    // the first new code gets 1, and USD, CAD and AUD all share "$#,##0.00" and one index.
    int index(const model::NumberFormat &f) {
        auto code = xlsx_num_format(f);
        if (!code) return 0;
        auto [it, added] = index_of_code.emplace(*code, static_cast<int>(codes.size()) + 1);
        if (added) codes.push_back(*code);
        return it->second;
    }

    // Code i is written with numFmtId 164 + i and as cellXfs entry i + 1, which matches the index
    // that index() returned.
    std::string xml() const {
        std::string s = std::string(XML_DECL) + "<styleSheet xmlns=\"" + std::string(NS_MAIN) + "\">";
        if (!codes.empty()) {
            s += "<numFmts count=\"" + std::to_string(codes.size()) + "\">";
            for (std::size_t i = 0; i < codes.size(); ++i)
                s += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" +
                     xml_escape_attr(codes[i]) + "\"/>";
            s += "</numFmts>";
        }
        s += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
             "borderId=\"0\"/></cellStyleXfs>";
        // The count is one more than the number of codes, to include the default xf at index 0.
        s += "<cellXfs count=\"" + std::to_string(codes.size() + 1) + "\">";
        s += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (std::size_t i = 0; i < codes.size(); ++i)
            s += "<xf numFmtId=\"" + std::to_string(164 + i) +
                 "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
        s += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
             "builtinId=\"0\"/></cellStyles>"
             "</styleSheet>";
        return s;
    }
};

std::expected<std::string, std::string> sheet_xml(const SheetGrid &grid, const std::string &name,
                                                  Styles &styles) {
    std::string s = std::string(XML_DECL) + "<worksheet xmlns=\"" + std::string(NS_MAIN) + "\" xmlns:r=\"" +
                    std::string(NS_REL) + "\">";
    if (grid.cell_count() > 0) {
        // The range runs from column 0 and the first cell's row to the grid's last column and row.
        const auto &first = grid.cells().front().pos;
        s += "<dimension ref=\"" + model::format_a1(0, first.row) + ":" +
             model::format_a1(grid.col_count() - 1, grid.row_count() - 1) + "\"/>";
    }
    s += "<sheetData>";
    for (const auto &row : populated_rows(grid)) {
        s += "<row r=\"" + std::to_string(std::uint64_t{row.row} + 1) + "\">";
        for (const auto &pc : row.cells) {
            const GridCell &cell = pc.cell;
            std::string ref = model::format_a1(pc.pos.col, pc.pos.row);
            // The limit is measured in UTF-16 units, and the error names the sheet and the cell.
            if (utf16_length(cell.text) > XLSX_MAX_TEXT)
                return std::unexpected("the text of cell " + name + "!" + ref + " is longer than the " +
                                       std::to_string(XLSX_MAX_TEXT) + " characters XLSX allows");
            int style = styles.index(cell.format);
            std::string attrs = " r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : "");
            // A cell with neither a number nor a formula is still written as a number when its
            // text parses as a finite decimal, unless its format is Text.
            std::optional<double> number = finite_number(cell);
            if (!cell.number && !cell.formula) {
                auto parsed = model::parse_decimal(cell.text, true);
                if (parsed && std::isfinite(*parsed)) number = parsed;
            }
            // The formula is exported in Excel syntax. If that fails, the stored text is written
            // with its leading "=" removed.
            if (cell.formula) {
                auto printed = export_formula(*cell.formula, FormulaDialect::Excel);
                std::string f =
                    printed ? *printed : cell.formula->substr(cell.formula->front() == '=' ? 1 : 0);
                std::string fx = "<f>" + xml_escape_text(xml_clean(f)) + "</f>";
                // The cached value is a number, nothing, an error (t="e") or a string (t="str"),
                // in that order of preference.
                if (number)
                    s += "<c" + attrs + ">" + fx + "<v>" + round_trip_text(*number) + "</v></c>";
                else if (cell.text.empty())
                    s += "<c" + attrs + ">" + fx + "</c>";
                else if (is_excel_error(cell.text))
                    s += "<c" + attrs + " t=\"e\">" + fx + "<v>" + cell.text + "</v></c>";
                else
                    s += "<c" + attrs + " t=\"str\">" + fx + "<v>" + ooxml_text(cell.text) + "</v></c>";
            } else if (number && cell.format.kind != FormatKind::Text) {
                s += "<c" + attrs + "><v>" + round_trip_text(*number) + "</v></c>";
            } else if (cell.format.kind == FormatKind::Boolean) {
                // Any casing of "true" is written as 1, and anything else as 0.
                s += "<c" + attrs + " t=\"b\"><v>" + (model::ascii_iequals(cell.text, "true") ? "1" : "0") +
                     "</v></c>";
            } else {
                // xml:space="preserve" keeps leading and trailing spaces.
                s += "<c" + attrs + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                     ooxml_text(cell.text) + "</t></is></c>";
            }
        }
        s += "</row>";
    }
    return s + "</sheetData></worksheet>";
}

} // namespace

// General, Boolean and Text have no code and so get style 0. CAD and AUD share the dollar code, so
// reading the file back gives USD for them.
std::optional<std::string> xlsx_num_format(const model::NumberFormat &f) {
    switch (f.kind) {
    case FormatKind::General:
    case FormatKind::Boolean:
    case FormatKind::Text:
        return std::nullopt;
    case FormatKind::Number:
        return "#,##0.00";
    case FormatKind::Percent:
        return "0.00%";
    case FormatKind::Date:
        return "yyyy-mm-dd";
    case FormatKind::Time:
        return "hh:mm";
    case FormatKind::Currency:
        switch (f.currency) {
        case Currency::USD:
        case Currency::CAD:
        case Currency::AUD:
            return "$#,##0.00";
        case Currency::EUR:
            return "#,##0.00 \xE2\x82\xAC";
        case Currency::GBP:
            return "\xC2\xA3#,##0.00";
        case Currency::JPY:
            return "\xC2\xA5#,##0";
        case Currency::CHF:
            return "#,##0.00 \"CHF\"";
        case Currency::CNY:
            return "\xC2\xA5#,##0.00";
        case Currency::INR:
            return "\xE2\x82\xB9#,##0.00";
        }
    }
    // Reached only when a currency value is not listed above.
    return std::nullopt;
}

// Sheet n gets sheetId n, relationship rIdn and the part worksheets/sheetn.xml. The styles
// relationship uses rIdStyles, so it cannot collide with those ids. The parts are added to the zip
// only after every sheet has been built.
std::expected<void, std::string> export_xlsx(const std::filesystem::path &path,
                                             std::span<const SheetGrid> grids) {
    UniqueSheetNames names(31);
    Styles styles;
    ZipWriter zip;
    std::string workbook = std::string(XML_DECL) + "<workbook xmlns=\"" + std::string(NS_MAIN) +
                           "\" xmlns:r=\"" + std::string(NS_REL) + "\"><sheets>";
    std::string rels = std::string(XML_DECL) + "<Relationships xmlns=\"" + std::string(NS_PKG_REL) + "\">";
    std::string types = std::string(XML_DECL) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" "
                        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::vector<std::pair<std::string, std::string>> sheets;
    for (std::size_t i = 0; i < grids.size(); ++i) {
        std::string name = names.take(clean_xlsx_sheet_name(grids[i].name()));
        auto xml = sheet_xml(grids[i], name, styles);
        // The first failing sheet ends the export before any part is added to the zip.
        if (!xml) return std::unexpected(xml.error());
        std::string n = std::to_string(i + 1);
        workbook +=
            "<sheet name=\"" + xml_escape_attr(name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(NS_REL) +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        types +=
            "<Override PartName=\"/xl/worksheets/sheet" + n +
            ".xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheets.push_back({"xl/worksheets/sheet" + n + ".xml", std::move(*xml)});
    }
    // fullCalcOnLoad asks readers to recalculate, because formula cells may have no cached value.
    workbook += "</sheets><calcPr fullCalcOnLoad=\"1\"/></workbook>";
    rels += "<Relationship Id=\"rIdStyles\" Type=\"" + std::string(NS_REL) +
            "/styles\" Target=\"styles.xml\"/></Relationships>";
    types += "</Types>";
    zip.add("[Content_Types].xml", types, true);
    zip.add("_rels/.rels",
            std::string(XML_DECL) + "<Relationships xmlns=\"" + std::string(NS_PKG_REL) +
                "\"><Relationship Id=\"rId1\" Type=\"" + std::string(NS_REL) +
                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
            true);
    zip.add("xl/workbook.xml", workbook, true);
    zip.add("xl/_rels/workbook.xml.rels", rels, true);
    // By this point every sheet has registered its formats, so the styles list is complete.
    zip.add("xl/styles.xml", styles.xml(), true);
    for (auto &[part, xml] : sheets)
        zip.add(part, std::move(xml), true);
    return zip.write(path);
}

} // namespace plenko::interchange
