// The worksheet as a table: its extent is the sheet's, and the cells it can hand out are the ones
// on screen (the rest do not exist as objects). Its cells know their sheet row and column.

#include <algorithm>
#include <limits>

#include "platform/orvu_ui/atspi/objects.hpp"

namespace orvu_ui::atspi::detail {

namespace {

const TableIndex *index_of(AtkTable *t) {
    return D(t)->index;
}

AtkObject *table_ref_at(AtkTable *t, gint row, gint col) {
    const TableIndex *x = index_of(t);
    if (!x) return nullptr;
    for (const auto &[at, cell] : x->cells)
        if (at == std::pair{row, col}) return ATK_OBJECT(g_object_ref(cell));
    return nullptr;
}

gint table_n_rows(AtkTable *t) {
    return index_of(t) ? index_of(t)->rows : 0;
}

gint table_n_columns(AtkTable *t) {
    return index_of(t) ? index_of(t)->cols : 0;
}

// Indexes number the cells row by row; they stop at what a gint holds.
gint table_index_at(AtkTable *t, gint row, gint col) {
    const gint cols = table_n_columns(t);
    if (row < 0 || col < 0 || col >= cols) return -1;
    const long long i = static_cast<long long>(row) * cols + col;
    return i > std::numeric_limits<gint>::max() ? -1 : static_cast<gint>(i);
}

gint table_row_at_index(AtkTable *t, gint index) {
    const gint cols = table_n_columns(t);
    return cols > 0 && index >= 0 ? index / cols : -1;
}

gint table_column_at_index(AtkTable *t, gint index) {
    const gint cols = table_n_columns(t);
    return cols > 0 && index >= 0 ? index % cols : -1;
}

gint table_span(AtkTable *, gint, gint) {
    return 1;
}

// The header of a column on screen, else none; rows have no header objects.
AtkObject *table_column_header(AtkTable *t, gint col) {
    const TableIndex *x = index_of(t);
    if (!x) return nullptr;
    for (const auto &[c, header] : x->headers)
        if (c == col) return header;
    return nullptr;
}

AtkObject *table_row_header(AtkTable *, gint) {
    return nullptr;
}

const gchar *table_column_description(AtkTable *t, gint col) {
    AtkObject *header = table_column_header(t, col);
    return header ? atk_object_get_name(header) : nullptr;
}

gboolean table_is_selected(AtkTable *t, gint row, gint col) {
    AtkObject *cell = table_ref_at(t, row, col);
    if (!cell) return FALSE;
    const bool on = has(D(cell)->states, ATK_STATE_SELECTED);
    g_object_unref(cell);
    return on;
}

// ---- cells ----

gboolean cell_position(AtkTableCell *c, gint *row, gint *col) {
    *row = D(c)->row;
    *col = D(c)->col;
    return D(c)->row >= 0 && D(c)->col >= 0;
}

gint cell_span(AtkTableCell *) {
    return 1;
}

gboolean cell_row_column_span(AtkTableCell *c, gint *row, gint *col, gint *row_span, gint *col_span) {
    *row_span = *col_span = 1;
    return cell_position(c, row, col);
}

AtkObject *cell_table(AtkTableCell *c) {
    AtkObject *t = D(c)->table;
    return t ? ATK_OBJECT(g_object_ref(t)) : nullptr;
}

// The bridge frees what these return without looking: an empty array, never none. A cell's
// column and row are in its description already, so it names no header cells.
GPtrArray *cell_header_cells(AtkTableCell *) {
    return g_ptr_array_new_with_free_func(g_object_unref);
}

} // namespace

void table_iface_init(AtkTableIface *i) {
    i->ref_at = table_ref_at;
    i->get_index_at = table_index_at;
    i->get_column_at_index = table_column_at_index;
    i->get_row_at_index = table_row_at_index;
    i->get_n_columns = table_n_columns;
    i->get_n_rows = table_n_rows;
    i->get_column_extent_at = table_span;
    i->get_row_extent_at = table_span;
    i->get_column_header = table_column_header;
    i->get_row_header = table_row_header;
    i->get_column_description = table_column_description;
    i->is_selected = table_is_selected;
}

void table_cell_iface_init(AtkTableCellIface *i) {
    i->get_position = cell_position;
    i->get_row_span = cell_span;
    i->get_column_span = cell_span;
    i->get_row_column_span = cell_row_column_span;
    i->get_table = cell_table;
    i->get_column_header_cells = cell_header_cells;
    i->get_row_header_cells = cell_header_cells;
}

} // namespace orvu_ui::atspi::detail
