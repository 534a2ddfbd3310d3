/*
 * build starts from a small valid workbook and applies random edits through mutate to objects
 * listed by reachable, sometimes on a fork merged back in. exercise then runs every reader first,
 * checking that reads without creation leave the heads unchanged and that results are sorted,
 * unique and repeatable, and then runs every writer over each sheet index up to one past the end.
 * All choices come through the Choose callback, so the same sequence of choices rebuilds the same
 * document.
 */
#pragma once
// Builds workbook documents of hostile shapes from a stream of choices (a seeded generator in the
// tests, the fuzzer's bytes in fuzz/doc_readers.cpp), then runs every reader and writer over them
// and checks what must hold on any document. Header-only so that both can share it.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/crdt/document.hpp"
#include "src/doc/anchor_shift.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::doc::hostile {

using Choose = std::function<std::uint32_t(std::uint32_t bound)>; // a number below bound

// The field names the readers look up, cell keys including forms that parse to the same cell, and
// a few plain names, so random edits land on real fields.
inline const std::vector<std::string> &keys() {
    static const std::vector<std::string> k = {"wb",
                                               "sheets",
                                               "active",
                                               "settings",
                                               "resource_id",
                                               "name",
                                               "color",
                                               "cells",
                                               "charts",
                                               "comments",
                                               "comment_replies",
                                               "replies",
                                               "title",
                                               "kind",
                                               "c0",
                                               "r0",
                                               "c1",
                                               "r1",
                                               "author",
                                               "body",
                                               "resolved",
                                               "parent_id",
                                               "raw",
                                               "fmt",
                                               "currency",
                                               "date_format",
                                               "time_format",
                                               "0,0",
                                               "1,2",
                                               "01,2",
                                               "+1,2",
                                               "a",
                                               "b",
                                               "r1x"};
    return k;
}

// Nine cases, one per scalar kind with text as the default; the tables hold values just inside and
// outside the 32-bit coordinate range and non-finite floats.
inline crdt::Scalar scalar(const Choose &choose) {
    static const std::vector<std::string> texts = {"",    "line", "column", "0,0", "currency", "percent",
                                                   "ISO", "eur",  "H12",    "a",   "Sheet1",   "x\xff"};
    static const std::vector<std::int64_t> ints = {0,
                                                   1,
                                                   -1,
                                                   5,
                                                   4294967295,
                                                   4294967296,
                                                   std::numeric_limits<std::int64_t>::min(),
                                                   std::numeric_limits<std::int64_t>::max()};
    static const std::vector<double> floats = {0.5, -0.5, 2.7, 1e300, -1e300, NAN, INFINITY, 4294967295.9};
    switch (choose(9)) {
    case 0:
        return crdt::Scalar::null();
    case 1:
        return crdt::Scalar::boolean(choose(2) == 1);
    case 2:
        return crdt::Scalar::integer(ints[choose(ints.size())]);
    case 3:
        // Negative values wrap to large unsigned ones in this cast.
        return crdt::Scalar::uint(static_cast<std::uint64_t>(ints[choose(ints.size())]));
    case 4:
        return crdt::Scalar::f64(floats[choose(floats.size())]);
    case 5:
        // The remainder keeps counters within -999 to 999.
        return crdt::Scalar::counter(ints[choose(ints.size())] % 1000);
    case 6:
        return crdt::Scalar::timestamp(ints[choose(ints.size())]);
    case 7:
        return crdt::Scalar::bytes({1, 2});
    default:
        return crdt::Scalar::str(texts[choose(texts.size())]);
    }
}

// One edit at a random object of the pool: a scalar or a new object put, inserted or deleted.
inline void mutate(crdt::Document &doc, std::vector<crdt::ObjId> &pool, const Choose &choose) {
    const crdt::ObjId obj = pool[choose(pool.size())];
    auto type = doc.object_type(obj);
    // Skips ids whose type the document cannot report.
    if (!type) return;
    // 0 to 2 put a new List, Text or Map, 3 to 6 a scalar, 7 deletes; made is used only for 0 to
    // 2.
    std::uint32_t what = choose(8);
    crdt::ObjType made = what == 0   ? crdt::ObjType::List
                         : what == 1 ? crdt::ObjType::Text
                                     : crdt::ObjType::Map;
    // Text objects in the pool match neither branch and get no edit.
    if (*type == crdt::ObjType::Map) {
        const std::string &key = keys()[choose(keys().size())];
        if (what == 7)
            (void)doc.delete_key(obj, key);
        else if (what < 3)
            pool.push_back(*doc.put_object(obj, key, made));
        else
            (void)doc.put(obj, key, scalar(choose));
    } else if (*type == crdt::ObjType::List) {
        std::size_t n = length_of(doc, obj);
        // at may equal n, which appends; a delete then uses index 0, since n is past the end.
        std::size_t at = choose(static_cast<std::uint32_t>(n + 1));
        if (what == 7 && n > 0)
            (void)doc.delete_at(obj, at == n ? 0 : at);
        else if (what < 3)
            pool.push_back(*doc.insert_object(obj, at, made));
        else
            (void)doc.insert(obj, at, scalar(choose));
    }
}

// Every Map and List reachable from the root, in a fixed order (bounded by the document size).
inline std::vector<crdt::ObjId> reachable(const crdt::Document &doc) {
    std::vector<crdt::ObjId> out = {crdt::ObjId::root()};
    // Breadth-first over Maps and Lists; get_all yields every concurrent value at a key, so
    // objects behind a conflict are reached too, and expansion stops once 4096 ids are listed.
    for (std::size_t i = 0; i < out.size() && out.size() < 4096; ++i) {
        auto type = doc.object_type(out[i]);
        if (!type) continue;
        if (*type == crdt::ObjType::Map) {
            for (const std::string &k : keys_of(doc, out[i]))
                if (auto all = doc.get_all(out[i], k))
                    for (const crdt::Value &v : *all)
                        if (v.object() && v.object()->type != crdt::ObjType::Text)
                            out.push_back(v.object()->id);
        } else if (*type == crdt::ObjType::List) {
            for (std::size_t j = 0, n = length_of(doc, out[i]); j < n; ++j)
                if (auto v = value_at(doc, out[i], j);
                    v && v->object() && v->object()->type != crdt::ObjType::Text)
                    out.push_back(v->object()->id);
        }
    }
    return out;
}

// A workbook with content, then `steps` hostile edits, some on forks merged back so that keys
// hold concurrent values.
inline crdt::Document build(const Choose &choose, int steps) {
    // Two sheets with a cell, a format, a chart and a comment with a reply give the readers real
    // content before the edits.
    crdt::Document doc = *crdt::Document::with_actor(std::vector<std::uint8_t>(16, 1));
    append_sheet(doc, "A", "id-a");
    append_sheet_named(doc, "B");
    write_cell_raw(doc, 0, 0, 0, "=1");
    write_cell_format(doc, 1, 1, 2, model::NumberFormat::percent());
    write_chart(doc, 0, {"ch", "t", ChartKind::Line, 0, 1, 2, 3});
    write_comment(doc, 1, {"cm", "a", "b", {{"r", "x", "y"}}, 0, 0, 1, 1, false});
    std::vector<crdt::ObjId> pool = reachable(doc);
    std::uint8_t next_actor = 2;
    for (int i = 0; i < steps; ++i) {
        // When choose(6) gives 0, a fork with a new actor, up to 249, gets 1 to 3 edits and doc 0
        // to 2 concurrent ones before the merge.
        if (choose(6) == 0 && next_actor < 250) {
            crdt::Document fork = *doc.fork_with_actor(std::vector<std::uint8_t>(16, next_actor++));
            // The fork edits its own pool copy, since objects it creates exist in doc only after
            // the merge, when the pool is rebuilt.
            std::vector<crdt::ObjId> fork_pool = pool;
            for (std::uint32_t j = 0, n = 1 + choose(3); j < n; ++j)
                mutate(fork, fork_pool, choose);
            for (std::uint32_t j = 0, n = choose(3); j < n; ++j)
                mutate(doc, pool, choose);
            (void)doc.merge(fork);
            pool = reachable(doc);
        } else {
            mutate(doc, pool, choose);
        }
    }
    return doc;
}

// Every reader and writer once, checking the promises that hold on any document. Returns a
// description of the first broken promise, empty when all hold.
inline std::string exercise(crdt::Document &doc) {
    // Taken before any read, to check that the non-creating readers below write nothing.
    auto heads = doc.heads();
    std::size_t peeked = peek_sheet_count(doc);
    std::vector<std::optional<std::string>> identities;
    // Indexes 0 to peeked, the last one past the end, which must give no identity.
    for (std::size_t i = 0; i <= peeked; ++i)
        identities.push_back(sheet_identity(doc, i));
    for (const auto &id : identities)
        if (id) {
            auto at = find_sheet_by_identity(doc, *id);
            // Each identity must lead back to a sheet with that same identity.
            if (!at || sheet_identity(doc, *at) != id) return "find_sheet_by_identity misses " + *id;
        }
    find_sheet_by_identity(doc, "no such identity");
    if (doc.heads() != heads) return "a non-creating read changed the document";
    if (identities.back()) return "an identity past the end";

    std::size_t n = sheet_count(doc);
    // sheet_count may create structure, so it is called only after the heads check.
    if (peek_sheet_count(doc) != n) return "peek and creating counts differ";
    if (read_sheet_names(doc).size() != n || read_sheet_colors(doc).size() != n) return "one name per sheet";
    std::size_t active = read_active_sheet(doc);
    // With no sheets the active index must be 0; otherwise it must name a sheet.
    if (n > 0 ? active >= n : active != 0) return "active sheet out of range";
    DocSettings settings = read_doc_settings(doc);
    // i reaches n, one past the last sheet, so each reader's missing-sheet path runs.
    for (std::size_t i = 0; i <= n; ++i) {
        SheetView view = read_sheet(doc, i, model::Currency::USD);
        for (const auto &[c, raw] : view.raw)
            if (raw.empty()) return "empty raw text in a view";
        for (const auto &[c, f] : view.formats)
            if (f.is_general()) return "General format in a view";
        read_cell_raw(doc, i, 0, 0);
        auto charts = read_charts(doc, i);
        // Strictly ascending ids prove both order and uniqueness.
        for (std::size_t j = 1; j < charts.size(); ++j)
            if (!(charts[j - 1].id < charts[j].id)) return "charts not sorted and unique";
        auto comments = read_comments(doc, i);
        for (std::size_t j = 1; j < comments.size(); ++j)
            if (!(comments[j - 1].id < comments[j].id)) return "comments not sorted and unique";
        for (const auto &c : comments)
            for (std::size_t j = 1; j < c.replies.size(); ++j)
                if (!(c.replies[j - 1].id < c.replies[j].id)) return "replies not sorted and unique";
        if (read_charts(doc, i) != charts || read_comments(doc, i) != comments)
            return "reads are not repeatable";
    }

    // Writers on the same document: nothing may crash, and the count moves as promised.
    write_doc_settings(doc, settings);
    if (read_doc_settings(doc) != settings) return "settings do not read back";
    // The new sheet must land at index n.
    std::size_t at = append_sheet(doc, "New", "");
    if (at != n || sheet_count(doc) != n + 1) return "append did not add one sheet at the end";
    for (std::size_t i = 0; i <= n + 1; ++i) {
        write_cell_raw(doc, i, 1, 1, "v");
        write_cell_format(doc, i, 1, 1, model::NumberFormat::number());
        write_chart(doc, i, {"ch2", "t", ChartKind::Column, 5, 5, 1, 1});
        write_comment(doc, i, {"cm2", "a", "b", {{"r2", "x", "y"}}, 5, 5, 5, 5, true});
        shift_annotations_row_insert(doc, i, 0);
        shift_annotations_column_delete(doc, i, 5);
        shift_annotations_row_delete(doc, i, 1);
        shift_annotations_column_insert(doc, i, 4294967295u);
        edit_comment_body(doc, i, "cm", "e");
        set_comment_resolved(doc, i, "cm", true);
        delete_chart(doc, i, "ch");
        delete_comment(doc, i, "cm");
    }
    if (read_cell_raw(doc, n, 1, 1) != "v") return "a cell written to the new sheet does not read back";
    // Duplication may fail, and the count check allows either outcome.
    bool copied = duplicate_sheet(doc, 0, "dup").has_value();
    if (sheet_count(doc) != n + 1 + (copied ? 1 : 0)) return "duplicate did not add one sheet";
    move_sheet(doc, 0, sheet_count(doc) - 1);
    if (sheet_count(doc) != n + 1 + (copied ? 1 : 0)) return "move changed the count";
    rename_sheet(doc, 0, "R");
    write_sheet_color(doc, 0, 7u);
    if (!delete_sheet(doc, 1)) return "delete refused with two sheets or more";
    return {};
}

} // namespace plenko::doc::hostile
