// plenko-dev sheets-edit OUT [FROM]: applies workbook document writes read from stdin, one JSON
// array a line (["append","Budget","id-1"], ["raw",0,1,2,"=A1"], ...), to a new document or the
// one saved in FROM, and saves the result to OUT. Lets peer checks drive every writer.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/crdt/document.hpp"
#include "src/doc/anchor_shift.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"
#include "tools/plenko-dev/command.hpp"
#include "tools/plenko-dev/document_file.hpp"

namespace {

using nlohmann::json;
namespace doc = plenko::doc;
namespace model = plenko::model;

// JSON null means unset. A string that the parser rejects throws with the offending JSON, and a
// value that is neither null nor a string throws from get.
template <class T, class Parse> std::optional<T> optional_of(const json &v, Parse parse) {
    if (v.is_null()) return std::nullopt;
    auto parsed = parse(v.get<std::string>());
    if (!parsed) throw std::runtime_error("bad setting " + v.dump());
    return parsed;
}

// Elements 2–4 and 6–9 fill the thread's leading members in order. The empty braces leave the
// fourth member empty, and element 5 goes to the last member. Element 10 must be an array of
// three-element replies, appended in order.
doc::CommentThread comment_of(const json &a) {
    doc::CommentThread c{a.at(2), a.at(3), a.at(4), {}, a.at(6), a.at(7), a.at(8), a.at(9), a.at(5)};
    for (const json &r : a.at(10))
        c.replies.push_back({r.at(0), r.at(1), r.at(2)});
    return c;
}

// Element 0 names the operation and element 1 is usually the sheet index. at() throws on an array
// that is too short, and get throws on a wrong type. Every throw propagates to run, which reports
// the line number.
void apply_op(crdt::Document &d, const json &a) {
    const std::string op = a.at(0);
    // Sheet indices are read as size_t, while columns, rows and colours are read as uint32.
    auto idx = [&](std::size_t i) { return a.at(i).get<std::size_t>(); };
    auto u32 = [&](std::size_t i) { return a.at(i).get<std::uint32_t>(); };
    auto text = [&](std::size_t i) { return a.at(i).get<std::string>(); };
    if (op == "append") {
        doc::append_sheet(d, text(1), text(2));
    } else if (op == "insert") {
        doc::insert_sheet_at(d, idx(1), text(2), text(3));
    } else if (op == "delete") {
        doc::delete_sheet(d, idx(1));
    } else if (op == "rename") {
        doc::rename_sheet(d, idx(1), text(2));
    } else if (op == "color") {
        // JSON null clears the sheet's colour. Any other value must be a number that fits in a
        // uint32.
        doc::write_sheet_color(d, idx(1), a.at(2).is_null() ? std::nullopt : std::optional(u32(2)));
    } else if (op == "move") {
        doc::move_sheet(d, idx(1), idx(2));
    } else if (op == "duplicate") {
        doc::duplicate_sheet(d, idx(1), text(2));
    } else if (op == "raw") {
        doc::write_cell_raw(d, idx(1), u32(2), u32(3), text(4));
    } else if (op == "format") {
        // "format" goes through the USD spec parser before writing. "fmt_text" instead hands its
        // text straight to write_cell_format_text.
        doc::write_cell_format(d, idx(1), u32(2), u32(3), model::parse_format_spec_usd(text(4)));
    } else if (op == "fmt_text") {
        doc::write_cell_format_text(d, idx(1), u32(2), u32(3), text(4));
    } else if (op == "chart") {
        auto kind = doc::parse_chart_kind(text(4));
        if (!kind) throw std::runtime_error("bad chart kind");
        // The array order is sheet, id, title, kind, then the four corner coordinates. An unknown
        // kind throws before anything is written.
        doc::write_chart(d, idx(1), {text(2), text(3), *kind, u32(5), u32(6), u32(7), u32(8)});
    } else if (op == "delete_chart") {
        doc::delete_chart(d, idx(1), text(2));
    } else if (op == "comment") {
        doc::write_comment(d, idx(1), comment_of(a));
    } else if (op == "reply") {
        doc::write_comment_reply(d, idx(1), text(2), text(3), text(4), text(5));
    } else if (op == "edit_comment") {
        doc::edit_comment_body(d, idx(1), text(2), text(3));
    } else if (op == "resolve") {
        doc::set_comment_resolved(d, idx(1), text(2), a.at(3).get<bool>());
    } else if (op == "delete_comment") {
        doc::delete_comment(d, idx(1), text(2));
    } else if (op == "shift") {
        // Shift operations put the edit kind in element 1, the sheet in element 2 and the index in
        // element 3.
        const std::string how = a.at(1);
        if (how == "row_insert")
            doc::shift_annotations_row_insert(d, idx(2), u32(3));
        else if (how == "row_delete")
            doc::shift_annotations_row_delete(d, idx(2), u32(3));
        else if (how == "column_insert")
            doc::shift_annotations_column_insert(d, idx(2), u32(3));
        else if (how == "column_delete")
            doc::shift_annotations_column_delete(d, idx(2), u32(3));
        else
            throw std::runtime_error("bad shift " + how);
    } else if (op == "settings") {
        // All three settings are written together, each null leaving that setting unset, so one
        // operation must spell out every setting it wants to keep.
        doc::write_doc_settings(d, {optional_of<model::Currency>(a.at(1), model::parse_currency_code),
                                    optional_of<model::DateStyle>(a.at(2), model::parse_date_style),
                                    optional_of<model::TimeClock>(a.at(3), model::parse_time_clock)});
    } else {
        // Any name not matched above throws, and the run fails.
        throw std::runtime_error("unknown operation " + op);
    }
}

int run(const plenko::dev::Args &args) {
    // Exit status is 2 for a usage error, 1 for a load, operation or write failure, and 0 on
    // success.
    if (args.empty() || args.size() > 2) {
        std::cerr << "usage: plenko-dev sheets-edit OUT [FROM] < operations\n";
        return 2;
    }
    // Without FROM, the operations start from a default-constructed document.
    crdt::Document d;
    if (args.size() == 2) {
        auto loaded = plenko::dev::load_document_file(args[1]);
        if (!loaded) return 1;
        d = std::move(*loaded);
    }
    int line_no = 0;
    bool ok = true;
    // Blank lines still count, so reported line numbers match the input. After the first failure,
    // later lines are read but not applied.
    plenko::dev::for_each_stdin_line([&](const std::string &line) {
        ++line_no;
        if (!ok || line.empty()) return;
        try {
            apply_op(d, json::parse(line));
        } catch (const std::exception &e) {
            std::cerr << "line " << line_no << ": " << e.what() << "\n";
            ok = false;
        }
    });
    // After any failed operation nothing is saved, including the operations that succeeded before
    // it.
    if (!ok) return 1;
    crdt::Bytes saved = d.save();
    std::ofstream out(args[0], std::ios::binary);
    out.write(reinterpret_cast<const char *>(saved.data()), static_cast<std::streamsize>(saved.size()));
    // The stream state is tested after the write, so this catches both a failure to open OUT and a
    // failed write.
    if (!out) {
        std::cerr << "cannot write " << args[0] << "\n";
        return 1;
    }
    return 0;
}

const plenko::dev::Command cmd{
    "sheets-edit",
    "sheets-edit OUT [FROM]  workbook writes (JSON arrays on stdin) on a new or saved "
    "document, saved to OUT",
    run};

} // namespace
