// Undo and redo of every action the program dispatches, through the shell's history, on the
// sample workbook: the whole workbook read after an undo equals the read before the action, and
// after a redo the read after it; the status names the step; the active sheet stays valid.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <tuple>

#include "platform/orvu_actions/executor.hpp"
#include "platform/orvu_actions/registry.hpp"
#include "platform/orvu_ui/history.hpp"
#include "src/actions/action_summary.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/dispatch.hpp"
#include "src/actions/encoding.hpp"
#include "src/actions/uuid.hpp"
#include "src/app/commits.hpp"
#include "src/app/history_view.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"
#include "tests/app/command_fixture.hpp"

namespace plenko::app {
namespace {

using namespace actions;
using orvu_ui::history::Command;
using orvu_ui::history::History;

struct WorkbookRead {
    std::vector<std::string> names;
    std::vector<std::optional<std::uint32_t>> colors;
    std::vector<std::optional<std::string>> identities;
    std::vector<doc::SheetView> sheets;
    std::vector<std::vector<doc::SheetChart>> charts;
    std::vector<std::vector<doc::CommentThread>> comments;
    doc::DocSettings settings;
    friend bool operator==(const WorkbookRead &, const WorkbookRead &) = default;
};

WorkbookRead read_all(crdt::Document &d) {
    WorkbookRead r;
    r.names = doc::read_sheet_names(d);
    r.colors = doc::read_sheet_colors(d);
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        r.identities.push_back(doc::sheet_identity(d, i));
        r.sheets.push_back(doc::read_sheet(d, i, model::Currency::USD));
        r.charts.push_back(doc::read_charts(d, i));
        r.comments.push_back(doc::read_comments(d, i));
    }
    r.settings = doc::read_doc_settings(d);
    return r;
}

std::string id(testing::SampleWorkbook &w, std::size_t sheet) {
    return *doc::sheet_identity(w.doc(), sheet);
}

// Each case makes its action from the workbook as it is (sheet identities are fresh per workbook);
// a setup may run before it as a step of its own.
struct Case {
    std::function<PlenkoAction(testing::SampleWorkbook &)> make;
    std::function<void(testing::SampleWorkbook &)> setup = {};
};

const std::string chart_id = "11111111-1111-4111-8111-111111111111";
const std::string comment_id = "22222222-2222-4222-8222-222222222222";

void add_chart(testing::SampleWorkbook &w) {
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), PutChart{0, id(w, 0), chart_id, "T", "column", 0, 0, 1, 3}));
}
void add_comment(testing::SampleWorkbook &w) {
    ASSERT_TRUE(
        dispatch_action(w.app, w.doc(), PutComment{0, id(w, 0), comment_id, 1, 1, 1, 1, "Ann", "Note"}));
}

TEST(Undo, EveryActionKindRoundTrips) {
    const std::vector<Case> cases = {
        {[](auto &) {
            return ImportSheets{{{"Imported", new_uuid(), {{0, 0, "1", {}}, {1, 2, "=A1*2", "percent"}}}}};
        }},
        {[](auto &w) { return SetCell{0, id(w, 0), 0, 0, "changed", "currency:EUR"}; }},
        {[](auto &w) { return SetCell{1, id(w, 1), 7, 9, "new", {}}; }},
        {[](auto &w) {
            return SetFormat{0, id(w, 0), 1, 1, "percent"};
        }},
        {[](auto &w) {
            return SetCells{0, id(w, 0), {{0, 0, "", {}}, {3, 3, "x", {}}, {1, 1, "=1+1", "general"}}};
        }},
        {[](auto &w) {
            return SetFormats{0, id(w, 0), {{0, 1, "percent"}, {2, 2, "currency:EUR"}}};
        }},
        {[](auto &) { return add_sheet_action("Added"); }},
        {[](auto &w) { return insert_sheet_action(1, id(w, 1), id(w, 0), "Between"); }},
        {[](auto &w) {
            return DeleteSheet{0, id(w, 0)};
        }},
        {[](auto &w) {
            return DeleteSheet{1, id(w, 1)};
        }},
        {[](auto &w) { return rename_sheet_action(0, id(w, 0), "Renamed"); }},
        {[](auto &w) {
            return MoveSheet{0, id(w, 0), 1, std::nullopt, id(w, 1)};
        }},
        {[](auto &w) { return duplicate_sheet_action(0, id(w, 0)); }},
        {[](auto &w) {
            return SetSheetColor{0, id(w, 0), 3u};
        }},
        {[](auto &w) {
            return InsertRow{0, id(w, 0), 1};
        }},
        {[](auto &w) {
            return DeleteRow{0, id(w, 0), 0};
        }},
        {[](auto &w) {
            return InsertColumn{0, id(w, 0), 0};
        }},
        {[](auto &w) {
            return DeleteColumn{0, id(w, 0), 1};
        }},
        {[](auto &) {
            return SetDocSettings{model::Currency::EUR, model::DateStyle::Long, model::TimeClock::H12};
        }},
        {[](auto &w) { return PutChart{0, id(w, 0), chart_id, "Chart", "line", 0, 0, 2, 4}; }},
        {[](auto &w) {
             return DeleteChart{0, id(w, 0), chart_id};
         },
         add_chart},
        {[](auto &w) { return PutComment{0, id(w, 0), comment_id, 2, 9, 2, 9, "Ann", "Hello"}; }},
        {[](auto &w) { return ReplyComment{0, id(w, 0), comment_id, new_uuid(), "Bo", "Reply"}; },
         add_comment},
        {[](auto &w) {
             return EditComment{0, id(w, 0), comment_id, "Edited"};
         },
         add_comment},
        {[](auto &w) {
             return DeleteComment{0, id(w, 0), comment_id};
         },
         add_comment},
        {[](auto &w) {
             return SetCommentResolved{0, id(w, 0), comment_id, true};
         },
         add_comment},
    };
    for (const auto &c : cases) {
        testing::SampleWorkbook w;
        History h;
        if (c.setup) {
            c.setup(w);
            h.take_step(w.app, w.doc());
        }
        const PlenkoAction action = c.make(w);
        SCOPED_TRACE(std::string(action_name(action)));
        const std::string label = action_summary(action).label;
        const WorkbookRead before = read_all(w.doc());
        w.app.view.active_sheet = doc::sheet_count(w.doc()) - 1;
        ASSERT_TRUE(dispatch_action(w.app, w.doc(), action));
        h.take_step(w.app, w.doc());
        const WorkbookRead after = read_all(w.doc());
        ASSERT_NE(before, after);

        EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid " + label);
        EXPECT_EQ(read_all(w.doc()), before);
        // The view follows: the active sheet stays within the sheets that are left.
        refresh_from_document(w.app, w.doc());
        EXPECT_LT(w.app.view.active_sheet, doc::sheet_count(w.doc()));
        EXPECT_EQ(w.app.view.sheet_names, before.names);

        EXPECT_EQ(h.run(w.app, w.doc(), Command::Redo), "Redid " + label);
        EXPECT_EQ(read_all(w.doc()), after);
        EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid " + label);
        EXPECT_EQ(read_all(w.doc()), before);
    }
}

TEST(Undo, StepsFollowTheFramesAndTheirFirstLabel) {
    testing::SampleWorkbook w;
    History h;
    const WorkbookRead start = read_all(w.doc());
    // Two actions before the shell takes the heads are one step, named after the first.
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), rename_sheet_action(0, id(w, 0), "First")));
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), SetCell{0, id(w, 0), 0, 0, "x", {}}));
    h.take_step(w.app, w.doc());
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), SetCell{0, id(w, 0), 0, 1, "y", {}}));
    // The key comes before the frame ends: the pending action is a step of its own first.
    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid Edit cell");
    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid Rename sheet");
    EXPECT_EQ(read_all(w.doc()), start);
    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Nothing to undo");
}

TEST(Undo, ACommandTheShellDispatchesIsAStepToo) {
    // A palette command reaches the document through the registry, not through the widget, so
    // the widget keeps no heads for it: the step still starts before it and bears its label.
    testing::SampleWorkbook w;
    History h;
    orvu_actions::registry::ActionRegistry registry;
    register_action_namespace(registry);
    const WorkbookRead start = read_all(w.doc());
    const auto encoded = encode_typed_action("plenko.action", DeleteSheet{1, id(w, 1)});
    ASSERT_TRUE(encoded);
    orvu_actions::context::ActionContext context;
    context.label = "Delete sheet";
    orvu_actions::executor::LocalTransport transport;
    auto report = orvu_actions::executor::dispatch_encoded(w.doc(), registry, *encoded, transport, {}, context);
    ASSERT_TRUE(report);
    // The shell keeps what the dispatch returned in its state, as the palette's runner does.
    w.state.note_dispatch(report->heads_before, report->label);
    h.take_step(w.app, w.state);
    ASSERT_NE(read_all(w.doc()), start);
    EXPECT_EQ(h.run(w.doc(), Command::Undo), "Undid Delete sheet");
    EXPECT_EQ(read_all(w.doc()), start);
}

TEST(Undo, AConcurrentEditMergedBeforeTheUndoIsKept) {
    testing::SampleWorkbook w;
    History h;
    ASSERT_TRUE(dispatch_action(
        w.app, w.doc(), SetCells{0, id(w, 0), {{10, 0, "a", {}}, {10, 1, "b", {}}, {10, 2, "c", {}}}}));
    h.take_step(w.app, w.doc());
    // Another writer, from the same history, changes one of those cells and another cell.
    crdt::Document other = w.doc().fork();
    doc::write_cell_raw(other, 0, 10, 1, "theirs");
    doc::write_cell_raw(other, 0, 12, 12, "also theirs");
    ASSERT_TRUE(w.doc().merge(other));

    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid Edit range; 1 cell changed elsewhere was kept");
    EXPECT_EQ(w.raw("K1"), "");
    EXPECT_EQ(w.raw("K2"), "theirs");
    EXPECT_EQ(w.raw("K3"), "");
    EXPECT_EQ(w.raw("M13"), "also theirs");
}

} // namespace
} // namespace plenko::app

namespace plenko::app {
namespace {

// The document as a reader sees it, walking down from the root by winning values: each place
// by its path (map keys; list elements by their "resource_id", else their element id) with what
// it holds (a scalar; for a list, its elements' names in order). Copies equal their originals.
using Flat = std::map<std::string, std::pair<int, crdt::Scalar>>;

void flatten(const crdt::View &v, const crdt::Value &value, const std::string &path, Flat &out) {
    if (value.scalar()) {
        out[path] = {0, *value.scalar()};
        return;
    }
    const crdt::ObjId &obj = value.object()->id;
    switch (value.object()->type) {
    case crdt::ObjType::Map: {
        out[path] = {1, crdt::Scalar::str("")};
        const auto keys = *v.keys(obj);
        for (const auto &k : keys)
            if (auto x = *v.get(obj, k)) flatten(v, *x, path + "/" + k, out);
        return;
    }
    case crdt::ObjType::List: {
        std::string order;
        std::map<std::string, int> seen;
        const auto elems = *v.elements(obj);
        for (const auto &[id, x] : elems) {
            std::string name = "elem:" + id.to_string();
            if (x.object() && x.object()->type == crdt::ObjType::Map)
                if (auto rid = *v.get(x.object()->id, "resource_id"); rid && rid->scalar())
                    if (auto *t = rid->scalar()->get_if<std::string>()) name = "id:" + *t;
            if (int n = seen[name]++; n > 0) name += "#" + std::to_string(n);
            order += name + "|";
            flatten(v, x, path + "/" + name, out);
        }
        out[path] = {2, crdt::Scalar::str(order)};
        return;
    }
    default:
        out[path] = {3, crdt::Scalar::str(*v.text(obj))};
    }
}

Flat flat(crdt::Document &d, const std::vector<crdt::ChangeHash> &heads) {
    Flat out;
    auto v = d.view_at(heads);
    if (v) flatten(*v, crdt::Value(crdt::ObjectRef{crdt::ObjId::root(), crdt::ObjType::Map}), "", out);
    return out;
}

// A model of the history: every position holds the workbook as it was when the user was last
// there. Random sequences of the program's own actions, undos and redos; after every step the
// whole workbook must equal the snapshot of the position reached.
// With a second writer apart, it writes cells of its own (column U of the first sheet, never
// touched by the actions used then) that are merged in between: they stay through every undo and
// redo and nothing is counted.
// With a second writer at the same keys, it works on a copy of the workbook taken some steps
// earlier and makes cells, cells maps, comments and sheets where the user does at the same time
// (same cell keys and comment ids, same sheets), often later in op order so that its copies win
// and the user's lose. Positions are then no longer what the user saw, so each undo and redo is
// checked against what a reader sees: every place ends as it was, or as at the step's other side,
// and the status says "Undid"/"Redid" exactly when something a reader sees changed.
enum class Other { None, Apart, SameKeys };

struct HistoryModel {
    testing::SampleWorkbook w;
    History h;
    std::mt19937 rng;
    Other other;
    std::vector<WorkbookRead> snaps;
    // The heads before and after the step that led to each position (none for the first).
    std::vector<std::pair<std::vector<crdt::ChangeHash>, std::vector<crdt::ChangeHash>>> heads{{}};
    std::size_t pos = 0;
    std::map<std::string, std::size_t> done; // successful actions by kind
    std::map<std::uint32_t, std::string> theirs;
    std::optional<crdt::Document> stale; // the second writer's copy, at the same keys
    std::size_t under_conflict = 0;      // undos and redos run while such conflicts stood
    std::string context;

    HistoryModel(unsigned seed, Other with) : rng(seed), other(with) { snaps.push_back(plain()); }

    std::uint32_t pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); }

    // The workbook without the second writer's cells.
    WorkbookRead plain() {
        WorkbookRead r = read_all(w.doc());
        for (auto &s : r.sheets) {
            std::erase_if(s.raw, [](const auto &kv) { return kv.first.col == 20; });
            std::erase_if(s.formats, [](const auto &kv) { return kv.first.col == 20; });
        }
        return r;
    }

    std::optional<std::pair<std::string, PlenkoAction>> random_action() {
        auto &d = w.doc();
        const std::size_t n = doc::sheet_count(d);
        // With a second writer at the same keys, the first sheet half the time: more cells made
        // and edited there while the other writer makes its own.
        const std::uint32_t s = other == Other::SameKeys && pick(2) ? 0 : pick(static_cast<std::uint32_t>(n));
        const std::string sid = *doc::sheet_identity(d, s);
        const std::uint32_t c0 = pick(4), c = first_col() + c0, r = pick(4);
        static const std::vector<std::string> texts = {"", "y", "z", "q", "7", "=A1+1", "hello"};
        static const std::vector<std::string> formats = {"percent", "currency:EUR", "general", "date:US"};
        const std::string text = texts[pick(static_cast<std::uint32_t>(texts.size()))];
        const std::string fmt = formats[pick(static_cast<std::uint32_t>(formats.size()))];
        // The actions that shift or make anew whole sheets are left out with a second writer.
        const std::uint32_t kinds = other != Other::None ? 11 : 19;
        // With a second writer at the same keys, the same few cells half the time: made, then
        // edited again in later steps, while the other writer makes its own there.
        switch (other == Other::SameKeys && pick(2) ? 0 : pick(kinds)) {
        case 0:
        case 1:
            // The same few cells again and again.
            return {{"edit", SetCell{s, sid, first_col() + c0 % 2, r % 2, text, {}}}};
        case 2:
            return {{"clear", SetCells{s, sid, {{c, r, "", {}}, {c, (r + 1) % 4, "", {}}}}}};
        case 3:
            return {{"format", SetFormats{s, sid, {{c, r, fmt}, {first_col() + (c0 + 1) % 4, r, fmt}}}}};
        case 4: {
            // A fill or a paste: a block of values.
            SetCells block{s, sid, {}};
            for (std::uint32_t i = 0; i < 2; ++i)
                for (std::uint32_t j = 0; j < 2; ++j)
                    block.cells.push_back({c + i, r + j, text.empty() ? "p" : text, pick(2) ? std::optional(fmt) : std::nullopt});
            return {{"paste", block}};
        }
        case 5:
            return {{"add sheet", add_sheet_action("S" + std::to_string(pick(1000)))}};
        case 6:
            return {{"rename", rename_sheet_action(s, sid, "R" + std::to_string(pick(1000)))}};
        case 7:
            return {{"color", SetSheetColor{s, sid, pick(3) ? std::optional(pick(8)) : std::nullopt}}};
        case 8: {
            auto charts = doc::read_charts(d, s);
            if (!charts.empty() && pick(2)) return {{"delete chart", DeleteChart{s, sid, charts.front().id}}};
            return {{"add chart", PutChart{s, sid, new_uuid(), "C", "line", 0, 0, c, r}}};
        }
        case 9: {
            auto comments = doc::read_comments(d, s);
            if (!comments.empty() && pick(2)) return {{"delete comment", DeleteComment{s, sid, comments.front().id}}};
            return {{"add comment", PutComment{s, sid, comment_key(), c, r, c, r, "Ann", "Note"}}};
        }
        case 10:
            return {{"edit", SetCell{s, sid, c, r, text, pick(2) ? std::optional(fmt) : std::nullopt}}};
        case 11:
            return {{"insert row", InsertRow{s, sid, r}}};
        case 12:
            return {{"delete row", DeleteRow{s, sid, r}}};
        case 13:
            return {{"insert column", InsertColumn{s, sid, c}}};
        case 14:
            return {{"delete column", DeleteColumn{s, sid, c}}};
        case 15: {
            if (n < 2) return std::nullopt;
            std::uint32_t to = pick(static_cast<std::uint32_t>(n));
            if (to == s) return std::nullopt;
            std::string at = *doc::sheet_identity(d, to);
            return {{"move sheet", MoveSheet{s, sid, to, to < s ? std::optional(at) : std::nullopt,
                                             to > s ? std::optional(at) : std::nullopt}}};
        }
        case 16:
            if (n < 2) return std::nullopt;
            return {{"delete sheet", DeleteSheet{s, sid}}};
        case 17:
            return {{"duplicate sheet", duplicate_sheet_action(s, sid)}};
        default:
            return {{"insert sheet", insert_sheet_action(s, sid, s > 0 ? std::optional(*doc::sheet_identity(d, s - 1)) : std::nullopt, "I" + std::to_string(pick(1000)))}};
        }
    }

    // With a second writer at the same keys, both make cells where the sample workbook has none
    // (columns K to N), so that each makes them anew; comments take a few known ids that both use.
    std::uint32_t first_col() const { return other == Other::SameKeys ? 10 : 0; }
    std::string comment_key() {
        if (other != Other::SameKeys) return new_uuid();
        static const std::string ids[] = {"33333333-3333-4333-8333-333333333333",
                                          "44444444-4444-4444-8444-444444444444",
                                          "55555555-5555-4555-8555-555555555555"};
        return ids[pick(3)];
    }

    // The second writer's changes, made on its copy from some steps ago, are merged; now and then
    // its copy is taken anew, for the next times.
    void their_same_key_writes() {
        if (!stale) {
            stale = w.doc().fork();
            return;
        }
        auto &d = *stale;
        // Often later in op order than ours, so that what it makes wins at the key.
        if (pick(3)) {
            const auto wb = doc::get_or_create_wb(d);
            for (std::uint32_t i = 0, n = 20 + pick(400); i < n; ++i)
                (void)d.put(wb, "their counter", crdt::Scalar::integer(i));
        }
        static const std::vector<std::string> texts = {"y", "z", "7", "hello", "t"};
        // The cells the user made since its copy was taken: where a cell of its own conflicts.
        auto cell_at = [&](crdt::Document &doc, std::size_t s, std::uint32_t c, std::uint32_t r) {
            std::optional<crdt::ObjId> out;
            auto sheet = doc::sheet_map_at(doc, s);
            auto cells = sheet ? *doc.get(*sheet, "cells") : std::nullopt;
            if (!cells || !cells->object()) return out;
            if (auto cell = *doc.get(cells->object()->id, doc::cell_key(c, r)); cell && cell->object())
                out = cell->object()->id;
            return out;
        };
        std::vector<std::tuple<std::size_t, std::uint32_t, std::uint32_t>> made;
        for (std::size_t s = 0; s < doc::sheet_count(d); ++s) {
            auto local = doc::find_sheet_by_identity(w.doc(), *doc::sheet_identity(d, s));
            if (!local) continue;
            for (std::uint32_t c = first_col(); c < first_col() + 4; ++c)
                for (std::uint32_t r = 0; r < 4; ++r)
                    if (auto mine = cell_at(w.doc(), *local, c, r); mine && mine != cell_at(d, s, c, r))
                        made.emplace_back(s, c, r);
        }
        for (std::uint32_t i = 0, n = 2 + pick(6); i < n; ++i) {
            const std::size_t count = doc::sheet_count(d);
            const std::size_t s = pick(static_cast<std::uint32_t>(count));
            const std::uint32_t c = first_col() + pick(4), r = pick(4);
            switch (pick(12)) {
            case 0: {
                // A whole cells map made anew for a sheet, with a cell.
                auto sheet = doc::sheet_map_at(d, s);
                auto cells = *d.put_object(*sheet, "cells", crdt::ObjType::Map);
                auto cell = *d.put_object(cells, doc::cell_key(c, r), crdt::ObjType::Map);
                (void)d.put(cell, "raw", crdt::Scalar::str("whole"));
                break;
            }
            case 1:
                doc::write_comment(d, s, {comment_key(), "Bo", "Theirs", {}, c, r, c, r, false});
                break;
            case 2:
                doc::rename_sheet(d, s, "T" + std::to_string(pick(1000)));
                break;
            case 3:
                doc::write_sheet_color(d, s, pick(4));
                break;
            case 4:
                doc::append_sheet(d, "Their sheet", new_uuid());
                break;
            default: {
                // A cell made anew at a key the user's actions use, most often one the user made too.
                auto [at, col, row] = !made.empty() && pick(4)
                                          ? made[pick(static_cast<std::uint32_t>(made.size()))]
                                          : std::tuple(s, c, r);
                auto cells = doc::get_or_create_cells(d, at);
                auto cell = *d.put_object(*cells, doc::cell_key(col, row), crdt::ObjType::Map);
                (void)d.put(cell, "raw",
                            crdt::Scalar::str(texts[pick(static_cast<std::uint32_t>(texts.size()))]));
                if (pick(2)) (void)d.put(cell, "fmt", crdt::Scalar::str("percent"));
            }
            }
        }
        d.commit();
        ASSERT_TRUE(w.doc().merge(d));
        if (pick(4) == 0) stale = w.doc().fork();
    }

    // An undo or redo with a second writer at the same keys, from `from` towards `target`.
    void check_visible(const Flat &before, const std::vector<crdt::ChangeHash> &target,
                       const std::string &status, const std::string &verb) {
        SCOPED_TRACE(context);
        const Flat after = flat(w.doc(), w.doc().heads());
        const Flat want = flat(w.doc(), target);
        EXPECT_EQ(status.starts_with(verb + " "), after != before) << status;
        // A list's order merges both sides (their sheet stays where it was added); its elements are
        // each checked on their own.
        for (const Flat *side : {&before, &after})
            for (const auto &[path, v] : *side) {
                if (v.first == 2) continue;
                auto a = after.find(path), b = before.find(path), t = want.find(path);
                const bool as_before =
                    a == after.end() ? b == before.end() : b != before.end() && a->second == b->second;
                const bool as_target =
                    a == after.end() ? t == want.end() : t != want.end() && a->second == t->second;
                EXPECT_TRUE(as_before || as_target) << status << " at " << path;
            }
    }

    // Whether a cell map or a cells map at a key the user's actions use lost a conflict there.
    bool conflicted() {
        auto &d = w.doc();
        for (std::size_t s = 0; s < doc::sheet_count(d); ++s) {
            auto sheet = doc::sheet_map_at(d, s);
            if (!sheet) continue;
            if (d.get_all(*sheet, "cells")->size() > 1) return true;
            auto cells = *d.get(*sheet, "cells");
            if (!cells || !cells->object()) continue;
            for (std::uint32_t c = first_col(); c < first_col() + 5; ++c)
                for (std::uint32_t r = 0; r < 5; ++r)
                    if (d.get_all(cells->object()->id, doc::cell_key(c, r))->size() > 1) return true;
        }
        return false;
    }

    void their_write() {
        auto fork = w.doc().fork();
        const std::uint32_t row = pick(6);
        const std::string value = "t" + std::to_string(pick(100000));
        doc::write_cell_raw(fork, 0, 20, row, value);
        fork.commit();
        ASSERT_TRUE(w.doc().merge(fork));
        theirs[row] = value;
    }

    void check(const std::string &status, const char *verb) {
        SCOPED_TRACE(context);
        EXPECT_EQ(plain(), snaps[pos]) << status;
        EXPECT_TRUE(status.starts_with(verb)) << status;
        EXPECT_EQ(status.find("kept"), std::string::npos) << status;
        for (const auto &[row, value] : theirs)
            EXPECT_EQ(doc::read_cell_raw(w.doc(), 0, 20, row), value) << status;
    }

    void step() {
        const std::uint32_t roll = pick(100);
        if (other != Other::None && roll < (other == Other::SameKeys ? 20 : 10)) {
            if (other == Other::SameKeys)
                their_same_key_writes();
            else
                their_write();
            context += " theirs";
            return;
        }
        if (roll < 45) {
            const bool undo = roll < 30;
            context += undo ? " undo" : " redo";
            const bool none = undo ? pos == 0 : pos + 1 >= snaps.size();
            const Flat before = other == Other::SameKeys ? flat(w.doc(), w.doc().heads()) : Flat{};
            if (other == Other::SameKeys && !none && conflicted()) ++under_conflict;
            auto status = h.run(w.app, w.doc(), undo ? Command::Undo : Command::Redo);
            if (none) {
                EXPECT_EQ(status, undo ? "Nothing to undo" : "Nothing to redo") << context;
                return;
            }
            const auto target = undo ? heads[pos].first : heads[pos + 1].second;
            pos = undo ? pos - 1 : pos + 1;
            if (other == Other::SameKeys) {
                check_visible(before, target, status, undo ? "Undid" : "Redid");
                return;
            }
            check(status, undo ? "Undid " : "Redid ");
            return;
        }
        auto action = random_action();
        if (!action) return;
        const std::size_t before = h.undo_count();
        const auto heads_before = w.doc().heads();
        if (!dispatch_action(w.app, w.doc(), action->second)) return;
        h.take_step(w.app, w.doc());
        if (h.undo_count() == before) return; // nothing changed: no step
        context += " " + action->first;
        ++done[action->first];
        snaps.resize(pos + 1);
        snaps.push_back(plain());
        heads.resize(pos + 1);
        heads.emplace_back(heads_before, w.doc().heads());
        ++pos;
    }
};

// Undo and redo show where they acted: the sheet of the first value written comes on screen with
// the written cells selected, and the status names it when it was not on screen; a step whose
// every value changed elsewhere is consumed with a status that says so.
TEST(Undo, ShowsWhereItActedAndSaysWhenNothingWasLeft) {
    testing::SampleWorkbook w;
    History h;
    ASSERT_EQ(w.app.view.active_sheet, 0u);
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), SetCells{1, id(w, 1), {{2, 3, "x", {}}, {4, 5, "y", {}}}}));
    h.take_step(w.app, w.doc());
    ASSERT_EQ(w.app.view.active_sheet, 0u);
    w.app.show_history_outcome(h.outcome(w.doc(), Command::Undo));
    carry_out_history_reveal(w.app, w.doc());
    EXPECT_EQ(w.app.view.active_sheet, 1u);
    EXPECT_EQ(w.app.status.status, "Undid Edit range on " + doc::read_sheet_names(w.doc())[1]);
    const auto box = w.app.grid.selection_range();
    EXPECT_EQ(std::tie(box.c0, box.r0, box.c1, box.r1), std::make_tuple(2u, 3u, 4u, 5u));
    // On screen already: the status names no sheet.
    w.app.show_history_outcome(h.outcome(w.doc(), Command::Redo));
    carry_out_history_reveal(w.app, w.doc());
    EXPECT_EQ(w.app.status.status, "Redid Edit range");

    // Another writer overwrites both cells: nothing is left for the undo, which is still consumed.
    crdt::Document other = w.doc().fork();
    doc::write_cell_raw(other, 1, 2, 3, "theirs");
    doc::write_cell_raw(other, 1, 4, 5, "theirs too");
    other.commit();
    ASSERT_TRUE(w.doc().merge(other));
    EXPECT_EQ(h.run(w.doc(), Command::Undo), "Nothing left to undo for Edit range: it was changed elsewhere");
    EXPECT_EQ(w.raw("C4", 1), "theirs");
    EXPECT_EQ(h.undo_count(), 0u);
    EXPECT_EQ(h.run(w.doc(), Command::Redo), "Nothing left to redo for Edit range: it was changed elsewhere");
}

TEST(Undo, EveryHistoryPositionIsTheWorkbookTheUserSawThere) {
    std::map<std::string, std::size_t> done;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        HistoryModel m(seed, Other::None);
        for (int i = 0; i < 60 && !::testing::Test::HasFailure(); ++i)
            m.step();
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << ":" << m.context;
        for (const auto &[k, n] : m.done)
            done[k] += n;
    }
    // Every kind of action took part.
    for (const char *kind : {"edit", "clear", "format", "paste", "add sheet", "rename", "color", "add chart",
                             "delete chart", "add comment", "delete comment", "insert row", "delete row",
                             "insert column", "delete column", "move sheet", "delete sheet", "duplicate sheet",
                             "insert sheet"})
        EXPECT_GT(done[kind], 0u) << kind;
}

TEST(Undo, AnotherWritersMergedCellsStayThroughEveryUndoAndRedo) {
    for (unsigned seed = 100; seed < 120; ++seed) {
        HistoryModel m(seed, Other::Apart);
        for (int i = 0; i < 60 && !::testing::Test::HasFailure(); ++i)
            m.step();
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << ":" << m.context;
        EXPECT_FALSE(m.theirs.empty());
    }
}

// Undo and redo never act on a copy another writer's concurrent one hides: what a reader sees
// is what changes, and the status says so.
TEST(Undo, AnotherWriterAtTheSameKeysSeesOnlyTrueUndosAndRedos) {
    std::size_t under_conflict = 0;
    for (unsigned seed = 200; seed < 320; ++seed) {
        HistoryModel m(seed, Other::SameKeys);
        for (int i = 0; i < 120 && !::testing::Test::HasFailure(); ++i)
            m.step();
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << ":" << m.context;
        under_conflict += m.under_conflict;
    }
    // Conflicts stood at the keys the user's actions use when undos and redos ran.
    EXPECT_GT(under_conflict, 150u) << under_conflict;
}

} // namespace
} // namespace plenko::app
