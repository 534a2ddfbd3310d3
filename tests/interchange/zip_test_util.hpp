/*
 * Builds ZIP archives in memory for reader tests. make_zip writes each name and content pair into
 * a libzip archive backed by a growable buffer, then reads the finished bytes back into a string.
 * make_xlsx and make_ods assemble the XML parts of a minimal spreadsheet package and hand them to
 * make_zip, so each returns the whole package as bytes.
 */
#pragma once
// Builds ZIP archives in memory for reader tests.

#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace plenko::interchange::testing {

using Members = std::vector<std::pair<std::string, std::string>>;

inline std::string make_zip(const Members &members) {
    zip_error_t err;
    zip_error_init(&err);
    // An empty buffer source that grows as the archive is written. The keep adds a reference, so
    // the source outlives zip_close and its bytes can still be read afterwards.
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(out);
    // ZIP_TRUNCATE starts from an empty archive instead of parsing the empty buffer as one.
    zip_t *z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    for (const auto &[name, data] : members) {
        // The source reads straight from the member's string, which stays alive through zip_close
        // because `members` is held by reference.
        zip_source_t *s = zip_source_buffer(z, data.data(), data.size(), 0);
        // With ZIP_FL_OVERWRITE, a repeated name replaces the earlier entry instead of failing the
        // add.
        zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    // The archive's bytes reach `out` only when zip_close writes them, so reading must come after
    // this call.
    zip_close(z);
    zip_source_open(out);
    // Seeking to the end and telling gives the archive's length, which sizes the string before the
    // read.
    zip_source_seek(out, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(out);
    // Drops the reference taken by zip_source_keep.
    zip_source_free(out);
    return bytes;
}

// A minimal XLSX package: one worksheet per (name, sheetData inner XML), and optional shared
// strings and styles parts.
inline std::string make_xlsx(const std::vector<std::pair<std::string, std::string>> &sheets,
                             const std::string &shared_strings = "", const std::string &styles = "",
                             const std::string &workbook_pr = "") {
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    Members m;
    // The package-level relationship that points a reader to xl/workbook.xml.
    m.push_back({"_rels/.rels",
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"" +
                     rel_ns +
                     "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>"});
    std::string wb =
        "<workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" + rel_ns + "\">" + workbook_pr + "<sheets>";
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Sheets are numbered from 1. For i = 0, the sheet gets sheetId 1, relationship rId1 and the
    // part xl/worksheets/sheet1.xml, a target taken relative to xl/.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_ns +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        m.push_back({"xl/worksheets/sheet" + n + ".xml", "<worksheet xmlns=\"" + main_ns + "\"><sheetData>" +
                                                             sheets[i].second + "</sheetData></worksheet>"});
    }
    if (!shared_strings.empty()) {
        // The fixed ids rS and rT cannot clash with the numbered rIdN ids.
        rels +=
            "<Relationship Id=\"rS\" Type=\"" + rel_ns + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        m.push_back({"xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\">" + shared_strings + "</sst>"});
    }
    if (!styles.empty()) {
        // This target starts with '/', so it names the part from the package root, unlike the
        // relative targets above.
        rels += "<Relationship Id=\"rT\" Type=\"" + rel_ns + "/styles\" Target=\"/xl/styles.xml\"/>";
        m.push_back({"xl/styles.xml", "<styleSheet xmlns=\"" + main_ns + "\">" + styles + "</styleSheet>"});
    }
    // The workbook and its relationships are closed only after the loop and the optional parts
    // have added their entries.
    m.push_back({"xl/workbook.xml", wb + "</sheets></workbook>"});
    m.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
    return make_zip(m);
}

// A minimal ODS package around the inside of office:spreadsheet.
inline std::string make_ods(const std::string &spreadsheet, const std::string &automatic_styles = "") {
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.2\">"
        "<office:automatic-styles>" +
        automatic_styles +
        "</office:automatic-styles>"
        "<office:body><office:spreadsheet>" +
        spreadsheet + "</office:spreadsheet></office:body></office:document-content>";
    // The mimetype member is added first, as ODF packages place it.
    return make_zip(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

} // namespace plenko::interchange::testing
