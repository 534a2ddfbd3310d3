#pragma once
// Charts, comment threads and replies of a sheet in the document.
//
//   sheet.charts           chart id   -> {title, kind "column"|"line", c0, r0, c1, r1}
//   sheet.comments         comment id -> {author, body, resolved, c0, r0, c1, r1, replies?}
//   sheet.comment_replies  reply id   -> {parent_id, author, body}
// The `replies` Map inside a comment (reply id -> {author, body}) is an older form: read, never
// written, and deleted with its comment.
//
// Two peers adding the first chart (comment, reply) of a sheet at once each create the Map, so
// after a merge the key holds concurrent Maps. They are never merged into one: readers read all
// of them (the first occurrence of an id wins), a new entry goes into the first, and updates and
// deletions reach every one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"

namespace plenko::doc {

enum class ChartKind : std::uint8_t { Column, Line };

// Exactly "column" or "line".
std::optional<ChartKind> parse_chart_kind(std::string_view text);
std::string_view chart_kind_text(ChartKind kind);

struct SheetChart {
    std::string id;
    std::string title;
    ChartKind kind = ChartKind::Column;
    // Two corners (column, row) of the source range, not necessarily ordered.
    std::uint32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;

    friend bool operator==(const SheetChart &, const SheetChart &) = default;
};

struct CommentReply {
    std::string id;
    std::string author;
    std::string body;

    friend bool operator==(const CommentReply &, const CommentReply &) = default;
};

struct CommentThread {
    std::string id;
    std::string author;
    std::string body;
    std::vector<CommentReply> replies;
    std::uint32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0; // two corners of the anchor range
    bool resolved = false;

    friend bool operator==(const CommentThread &, const CommentThread &) = default;
};

// Every Map stored concurrently at the key, in the document library's order; other kinds skipped.
std::vector<crdt::ObjId> conflicting_map_ids(const crdt::Document &doc, const crdt::ObjId &object,
                                             std::string_view key);
// The same for a key of the sheet at the index; empty when there is no sheet Map there.
std::vector<crdt::ObjId> sheet_child_map_ids(crdt::Document &doc, std::size_t sheet, std::string_view key);
// The first of those Maps, or a new one put at the key; none when there is no sheet.
std::optional<crdt::ObjId> get_or_create_child_map(crdt::Document &doc, std::size_t sheet,
                                                   std::string_view key);

// Complete charts, sorted by id (bytewise). An entry missing its title, with an unknown kind or
// with a corner that is not a number in 0..4294967295 is not read.
std::vector<SheetChart> read_charts(crdt::Document &doc, std::size_t sheet);
// Complete comments sorted by id, each with its replies (both forms, each reply id once, the first
// occurrence winning) sorted by id. Replies whose comment is missing are dropped.
std::vector<CommentThread> read_comments(crdt::Document &doc, std::size_t sheet);

// Writers and updaters do nothing when there is no sheet at the index and never report.
void write_chart(crdt::Document &doc, std::size_t sheet, const SheetChart &chart);
void delete_chart(crdt::Document &doc, std::size_t sheet, std::string_view chart_id);
// The comment, then each reply in the `comment_replies` form.
void write_comment(crdt::Document &doc, std::size_t sheet, const CommentThread &comment);
void write_comment_reply(crdt::Document &doc, std::size_t sheet, std::string_view reply_id,
                         std::string_view parent_id, std::string_view author, std::string_view body);
// Only comments that exist are changed; nothing is created.
void edit_comment_body(crdt::Document &doc, std::size_t sheet, std::string_view comment_id,
                       std::string_view body);
void set_comment_resolved(crdt::Document &doc, std::size_t sheet, std::string_view comment_id, bool resolved);
// The comment from every `comments` Map and its replies from every `comment_replies` Map.
void delete_comment(crdt::Document &doc, std::size_t sheet, std::string_view comment_id);

} // namespace plenko::doc
