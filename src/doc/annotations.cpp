/*
 * Reads and writes a sheet's charts, comment threads and replies as entries keyed by id in child
 * Maps of the sheet's Map. Readers and updaters go through sheet_child_map_ids, so they see every
 * concurrent copy of a child Map. Writers take one Map from get_or_create_child_map and put
 * entries there with take_or_put_map. Readers skip entries with missing or out-of-range fields and
 * return results sorted by id, so the order does not depend on how the Maps were merged.
 * read_comments joins the two reply forms into their threads, and delete_comment removes a
 * thread's replies along with it.
 */
#include "src/doc/annotations.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::doc {

namespace {

constexpr std::string_view kCharts = "charts";
constexpr std::string_view kComments = "comments";
constexpr std::string_view kReplies = "comment_replies";

// Only a number in 0..UINT32_MAX becomes a corner. A value of -1 or 4294967296 gives none, and
// that makes the whole entry unreadable.
std::optional<std::uint32_t> corner_at(const crdt::Document &doc, const crdt::ObjId &entry,
                                       std::string_view key) {
    auto n = number_at(doc, entry, key);
    if (!n || *n < 0 || *n > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

struct Corners {
    std::uint32_t c0, r0, c1, r1;
};

// Returns all four corners or none; one bad corner drops the whole set.
std::optional<Corners> corners_at(const crdt::Document &doc, const crdt::ObjId &entry) {
    auto c0 = corner_at(doc, entry, "c0");
    auto r0 = corner_at(doc, entry, "r0");
    auto c1 = corner_at(doc, entry, "c1");
    auto r1 = corner_at(doc, entry, "r1");
    if (!c0 || !r0 || !c1 || !r1) return std::nullopt;
    return Corners{*c0, *r0, *c1, *r1};
}

void put_corners(crdt::Document &doc, const crdt::ObjId &entry, std::uint32_t c0, std::uint32_t r0,
                 std::uint32_t c1, std::uint32_t r1) {
    put_integer(doc, entry, "c0", c0);
    put_integer(doc, entry, "r0", r0);
    put_integer(doc, entry, "c1", c1);
    put_integer(doc, entry, "r1", r1);
}

// Calls f(map, key) for each key of each concurrent Map at the sheet's key, skipping ids already
// met: an id is taken when first seen, before its entry is checked.
template <class F>
void for_each_first_key(crdt::Document &doc, std::size_t sheet, std::string_view key, F &&f) {
    // The id is copied into `taken` before f runs, so f may move from it. Because a malformed
    // first copy still takes the id, a complete copy in a later Map is never read.
    std::unordered_set<std::string> taken;
    for (const crdt::ObjId &map : sheet_child_map_ids(doc, sheet, key))
        for (std::string &id : keys_of(doc, map))
            if (taken.insert(id).second) f(map, id);
}

// Ids are unique after for_each_first_key, so ordering by id gives a total order.
bool by_id(const auto &a, const auto &b) {
    return a.id < b.id;
}

} // namespace

// Case and spacing matter: "Line" or " line" gives none, and the chart is then not read.
std::optional<ChartKind> parse_chart_kind(std::string_view text) {
    if (text == "column") return ChartKind::Column;
    if (text == "line") return ChartKind::Line;
    return std::nullopt;
}

// Any kind other than Line is written as "column".
std::string_view chart_kind_text(ChartKind kind) {
    return kind == ChartKind::Line ? "line" : "column";
}

std::vector<crdt::ObjId> conflicting_map_ids(const crdt::Document &doc, const crdt::ObjId &object,
                                             std::string_view key) {
    std::vector<crdt::ObjId> ids;
    auto all = doc.get_all(object, key);
    // When the key is absent, the list is empty.
    if (!all) return ids;
    for (const crdt::Value &v : *all)
        if (auto id = as_map(v)) ids.push_back(*id);
    return ids;
}

std::vector<crdt::ObjId> sheet_child_map_ids(crdt::Document &doc, std::size_t sheet, std::string_view key) {
    auto map = sheet_map_at(doc, sheet);
    if (!map) return {};
    return conflicting_map_ids(doc, *map, key);
}

std::optional<crdt::ObjId> get_or_create_child_map(crdt::Document &doc, std::size_t sheet,
                                                   std::string_view key) {
    auto map = sheet_map_at(doc, sheet);
    if (!map) return std::nullopt;
    auto existing = conflicting_map_ids(doc, *map, key);
    // Reusing the first Map puts new entries where readers meet them first. Only an absent key
    // gets a fresh Map, and a concurrent peer may create one too.
    if (!existing.empty()) return existing.front();
    return put_fresh_object(doc, *map, key, crdt::ObjType::Map);
}

std::vector<SheetChart> read_charts(crdt::Document &doc, std::size_t sheet) {
    std::vector<SheetChart> charts;
    for_each_first_key(doc, sheet, kCharts, [&](const crdt::ObjId &map, std::string &id) {
        auto entry = map_at(doc, map, id);
        if (!entry) return;
        auto title = text_at(doc, *entry, "title");
        auto kind_text = text_at(doc, *entry, "kind");
        auto kind = kind_text ? parse_chart_kind(*kind_text) : std::nullopt;
        auto corners = corners_at(doc, *entry);
        // A title, a known kind and four valid corners are all required. Without them the entry is
        // dropped without notice.
        if (!title || !kind || !corners) return;
        charts.push_back(
            {std::move(id), std::move(*title), *kind, corners->c0, corners->r0, corners->c1, corners->r1});
    });
    // Sorting makes the result independent of the order of the concurrent Maps and their keys.
    std::sort(charts.begin(), charts.end(), by_id<SheetChart, SheetChart>);
    return charts;
}

std::vector<CommentThread> read_comments(crdt::Document &doc, std::size_t sheet) {
    std::vector<CommentThread> comments;
    // Reply ids listed so far: an older-form reply that was also rewritten into `comment_replies`
    // is listed once, as first met.
    std::unordered_set<std::string> listed_replies;
    for_each_first_key(doc, sheet, kComments, [&](const crdt::ObjId &map, std::string &id) {
        auto entry = map_at(doc, map, id);
        if (!entry) return;
        // A missing or non-boolean `resolved` reads as false, whereas author, body and corners are
        // required.
        bool resolved = as_boolean(value_at(doc, *entry, "resolved")).value_or(false);
        auto author = text_at(doc, *entry, "author");
        auto body = text_at(doc, *entry, "body");
        auto corners = corners_at(doc, *entry);
        if (!author || !body || !corners) return;
        CommentThread thread{std::move(id), std::move(*author), std::move(*body), {},      corners->c0,
                             corners->r0,   corners->c1,        corners->r1,      resolved};
        // The older form lives inside the comment entry. Its replies are read first, so they win
        // over a `comment_replies` entry with the same id.
        if (auto old_form = map_at(doc, *entry, "replies")) {
            for (std::string &reply_id : keys_of(doc, *old_form)) {
                auto reply = map_at(doc, *old_form, reply_id);
                if (!reply) continue;
                auto reply_author = text_at(doc, *reply, "author");
                auto reply_body = text_at(doc, *reply, "body");
                // listed_replies is shared by all threads, so an old-form reply id found under two
                // comments goes only to the first one met.
                if (!reply_author || !reply_body || !listed_replies.insert(reply_id).second) continue;
                thread.replies.push_back(
                    {std::move(reply_id), std::move(*reply_author), std::move(*reply_body)});
            }
        }
        comments.push_back(std::move(thread));
    });

    // These are views into the ids held in `comments`. They stay valid because no element is added
    // or removed before the final sort, which runs after the last lookup.
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < comments.size(); ++i)
        position.emplace(comments[i].id, i);
    // This set is separate from listed_replies. The first Map that holds a reply id claims it,
    // even if that entry is incomplete or its parent is gone.
    std::unordered_set<std::string> taken;
    for (const crdt::ObjId &map : sheet_child_map_ids(doc, sheet, kReplies)) {
        for (std::string &reply_id : keys_of(doc, map)) {
            if (!taken.insert(reply_id).second) continue;
            auto entry = map_at(doc, map, reply_id);
            if (!entry) continue;
            auto parent = text_at(doc, *entry, "parent_id");
            auto author = text_at(doc, *entry, "author");
            auto body = text_at(doc, *entry, "body");
            if (!parent || !author || !body) continue;
            auto at = position.find(*parent);
            // A reply is dropped when its parent comment was not read, whether it is absent or
            // incomplete. A reply whose id the older form already listed is skipped.
            if (at == position.end() || listed_replies.contains(reply_id)) continue;
            comments[at->second].replies.push_back({reply_id, std::move(*author), std::move(*body)});
        }
    }
    // Each thread's replies from both forms are put into id order. Ids are unique within a thread,
    // so this matches a plain sort.
    for (CommentThread &c : comments)
        std::stable_sort(c.replies.begin(), c.replies.end(), by_id<CommentReply, CommentReply>);
    std::sort(comments.begin(), comments.end(), by_id<CommentThread, CommentThread>);
    return comments;
}

void write_chart(crdt::Document &doc, std::size_t sheet, const SheetChart &chart) {
    auto charts = get_or_create_child_map(doc, sheet, kCharts);
    if (!charts) return;
    // Each field of the chart is rewritten into the entry, whether or not it changed.
    crdt::ObjId entry = take_or_put_map(doc, *charts, chart.id);
    put_text(doc, entry, "title", chart.title);
    put_text(doc, entry, "kind", chart_kind_text(chart.kind));
    put_corners(doc, entry, chart.c0, chart.r0, chart.c1, chart.r1);
}

void delete_chart(crdt::Document &doc, std::size_t sheet, std::string_view chart_id) {
    // Every concurrent Map is visited, since the id may be in any of them.
    for (const crdt::ObjId &map : sheet_child_map_ids(doc, sheet, kCharts))
        delete_key(doc, map, chart_id);
}

void write_comment(crdt::Document &doc, std::size_t sheet, const CommentThread &comment) {
    auto comments = get_or_create_child_map(doc, sheet, kComments);
    if (!comments) return;
    // The older `replies` Map inside the entry is left as it is. When both forms hold a reply id,
    // read_comments prefers the older copy.
    crdt::ObjId entry = take_or_put_map(doc, *comments, comment.id);
    put_text(doc, entry, "author", comment.author);
    put_text(doc, entry, "body", comment.body);
    put_boolean(doc, entry, "resolved", comment.resolved);
    put_corners(doc, entry, comment.c0, comment.r0, comment.c1, comment.r1);
    // Each reply is written with this comment's id as parent, so a reply read from the older form
    // is also stored in `comment_replies` from here on.
    for (const CommentReply &reply : comment.replies)
        write_comment_reply(doc, sheet, reply.id, comment.id, reply.author, reply.body);
}

void write_comment_reply(crdt::Document &doc, std::size_t sheet, std::string_view reply_id,
                         std::string_view parent_id, std::string_view author, std::string_view body) {
    // Creates `comment_replies` on first use. Nothing checks that parent_id names an existing
    // comment.
    auto replies = get_or_create_child_map(doc, sheet, kReplies);
    if (!replies) return;
    crdt::ObjId entry = take_or_put_map(doc, *replies, reply_id);
    put_text(doc, entry, "parent_id", parent_id);
    put_text(doc, entry, "author", author);
    put_text(doc, entry, "body", body);
}

void edit_comment_body(crdt::Document &doc, std::size_t sheet, std::string_view comment_id,
                       std::string_view body) {
    // Updates the comment in every concurrent Map that holds it, so no copy keeps the old body.
    for (const crdt::ObjId &map : sheet_child_map_ids(doc, sheet, kComments))
        if (auto entry = map_at(doc, map, comment_id)) put_text(doc, *entry, "body", body);
}

void set_comment_resolved(crdt::Document &doc, std::size_t sheet, std::string_view comment_id,
                          bool resolved) {
    for (const crdt::ObjId &map : sheet_child_map_ids(doc, sheet, kComments))
        if (auto entry = map_at(doc, map, comment_id)) put_boolean(doc, *entry, "resolved", resolved);
}

void delete_comment(crdt::Document &doc, std::size_t sheet, std::string_view comment_id) {
    // Old-form replies go with the entry, since they are stored inside it.
    for (const crdt::ObjId &map : sheet_child_map_ids(doc, sheet, kComments))
        delete_key(doc, map, comment_id);
    for (const crdt::ObjId &map : sheet_child_map_ids(doc, sheet, kReplies)) {
        for (const std::string &key : keys_of(doc, map)) {
            auto entry = map_at(doc, map, key);
            // Matches on parent_id only. A reply without parent_id text is kept.
            if (entry && text_at(doc, *entry, "parent_id") == comment_id) delete_key(doc, map, key);
        }
    }
}

} // namespace plenko::doc
