/*
 * Keeps chart source ranges and comment anchors on the same cells when a row or column is inserted
 * or deleted. The four public entry points choose an axis and call shift_insert or shift_delete.
 * Those use Along to view each item's corners, so one body serves both axes. Each loop edits a
 * copy returned by read_charts or read_comments, then writes it back by id or deletes it.
 */
#include "src/doc/anchor_shift.hpp"

#include <algorithm>
#include <utility>

#include "src/doc/annotations.hpp"

namespace plenko::doc {

namespace {

enum class Axis { Row, Column };

// A range's corners seen along one axis: `a0`, `a1` are the coordinates on the edited axis, `b0`,
// `b1` the other axis.
struct Along {
    // These are references into the item, so assigning through an Along changes the chart or
    // comment it was made from.
    std::uint32_t &a0, &a1, &b0, &b1;
};

template <class T> Along along(T &item, Axis axis) {
    if (axis == Axis::Row) return {item.r0, item.r1, item.c0, item.c1};
    return {item.c0, item.c1, item.r0, item.r1};
}

// With k = 5: 4 stays 4, and 5 becomes 6.
std::uint32_t inserted(std::uint32_t v, std::uint32_t k) {
    if (v < k) return v;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{v} + 1, UINT32_MAX));
}

// With k = 5: 7 becomes 6 and 3 stays 3. A corner equal to k also stays, a case the callers settle
// before calling.
std::uint32_t deleted(std::uint32_t v, std::uint32_t k) {
    return v > k ? v - 1 : v;
}

// Inserts keep the corners' order, but stored corners may arrive unordered; this puts the smaller
// value first on both axes.
template <class T> void normalise(T &item) {
    if (item.c0 > item.c1) std::swap(item.c0, item.c1);
    if (item.r0 > item.r1) std::swap(item.r0, item.r1);
}

void shift_insert(crdt::Document &doc, std::size_t sheet, std::uint32_t k, Axis axis) {
    for (SheetChart chart : read_charts(doc, sheet)) {
        Along a = along(chart, axis);
        a.a0 = inserted(a.a0, k), a.a1 = inserted(a.a1, k);
        normalise(chart);
        write_chart(doc, sheet, chart);
    }
    for (CommentThread comment : read_comments(doc, sheet)) {
        Along a = along(comment, axis);
        a.a0 = inserted(a.a0, k), a.a1 = inserted(a.a1, k);
        normalise(comment);
        write_comment(doc, sheet, comment);
    }
}

void shift_delete(crdt::Document &doc, std::size_t sheet, std::uint32_t k, Axis axis) {
    for (SheetChart chart : read_charts(doc, sheet)) {
        Along a = along(chart, axis);
        if (a.a0 == k || a.a1 == k) {
            delete_chart(doc, sheet, chart.id);
            continue;
        }
        a.a0 = deleted(a.a0, k), a.a1 = deleted(a.a1, k);
        normalise(chart);
        write_chart(doc, sheet, chart);
    }
    for (CommentThread comment : read_comments(doc, sheet)) {
        Along a = along(comment, axis);
        bool first_on = a.a0 == k, second_on = a.a1 == k;
        if (first_on && second_on) {
            delete_comment(doc, sheet, comment.id);
            continue;
        }
        if (second_on) {
            // Collapse onto the first corner.
            a.a0 = a.a1 = deleted(a.a0, k);
            a.b1 = a.b0;
        } else if (first_on) {
            // In the mirror case the second corner survives, and the anchor becomes the single
            // cell at its shifted position.
            a.a0 = a.a1 = deleted(a.a1, k);
            a.b0 = a.b1;
        } else {
            a.a0 = deleted(a.a0, k), a.a1 = deleted(a.a1, k);
            normalise(comment);
        }
        write_comment(doc, sheet, comment);
    }
}

} // namespace

void shift_annotations_row_insert(crdt::Document &doc, std::size_t sheet, std::uint32_t k) {
    shift_insert(doc, sheet, k, Axis::Row);
}
void shift_annotations_row_delete(crdt::Document &doc, std::size_t sheet, std::uint32_t k) {
    shift_delete(doc, sheet, k, Axis::Row);
}
void shift_annotations_column_insert(crdt::Document &doc, std::size_t sheet, std::uint32_t k) {
    shift_insert(doc, sheet, k, Axis::Column);
}
void shift_annotations_column_delete(crdt::Document &doc, std::size_t sheet, std::uint32_t k) {
    shift_delete(doc, sheet, k, Axis::Column);
}

} // namespace plenko::doc
