/*
 * Builds the accessible dialog for the open command palette from its current view. In prompt mode
 * the dialog holds just one focused editable field covering the palette. Otherwise it holds the
 * query field and a list of the rows shown now, entries first and then search results, numbered
 * across both.
 */
#include "platform/orvu_ui/atspi/palette.hpp"

#include <string>

#include "platform/orvu_ui/command_palette.hpp"

namespace orvu_ui::atspi {

namespace {

constexpr std::uint8_t kTextField = 0x19;
using widget::command_palette::CommandPalette;

} // namespace

std::optional<a11y::AccessNode> palette_dialog(const widget::Widget &root) {
    const CommandPalette *palette = root.open_palette();
    // No node at all when no palette is open, so the tree gets nothing for the palette.
    if (!palette || !palette->is_open()) return std::nullopt;
    const Rect r = palette->rect();
    std::vector<a11y::AccessNode> children;
    // While an argument is asked for, the prompt field replaces both the query and the list: it
    // takes the whole palette rectangle and always holds the focus.
    if (const auto prompt = palette->prompt_view()) {
        children.push_back(a11y::AccessNode(kTextField)
                               .with_label(prompt->label)
                               .with_description(prompt->hint)
                               .with_value(prompt->text)
                               .with_edit(palette->field_view())
                               .with_bounds(r)
                               .with_focusable(true)
                               .with_focused(true));
        return a11y::AccessNode(a11y::role::kDialog)
            .with_label(prompt->label)
            .with_bounds(r)
            .with_children(std::move(children));
    }
    // The rows can only hold the focus when there is at least one; otherwise the focus stays in
    // the query field, even if the palette says the rows have it.
    const bool rows_focused = palette->rows_have_focus() && palette->row_count() > 0;
    // The field sits inside the palette's padding at the top and is kInputHeight tall.
    children.push_back(a11y::AccessNode(kTextField)
                           .with_label("Command")
                           .with_description("Type to filter commands, sheets and cells; Up and Down choose, "
                                             "Enter runs, Escape closes")
                           .with_value(palette->query())
                           .with_edit(palette->field_view())
                           .with_bounds(Rect{r.x0 + CommandPalette::kPad, r.y0 + CommandPalette::kPad,
                                             r.x1 - CommandPalette::kPad,
                                             r.y0 + CommandPalette::kPad + CommandPalette::kInputHeight})
                           .with_focusable(true)
                           .with_focused(!rows_focused));
    const auto entries = palette->visible_entries();
    const auto results = palette->visible_results();
    // Entries and results share one numbering. With 3 entries and 5 results, count is 8, and index
    // 4 is the second result, told as "5 of 8".
    const std::size_t count = entries.size() + results.size();
    std::vector<a11y::AccessNode> rows;
    const std::size_t first = palette->first_visible_row();
    // Only the window of rows that starts at first_visible_row, at most kMaxRows long, becomes
    // nodes.
    for (std::size_t i = first; i < count && i < first + CommandPalette::kMaxRows; ++i) {
        a11y::AccessNode row(a11y::role::kListItem);
        // Only some rows are shown at a time: the row's place among all that match is told with it.
        std::string description;
        if (i < entries.size()) {
            // The visible entries are indexes into the palette's full entry list.
            const auto &e = palette->entries()[entries[i]];
            row = std::move(row).with_label(e.label());
            description = e.action.resource_label;
        } else {
            const auto &found = results[i - entries.size()];
            row = std::move(row).with_label(found.title);
            description = found.detail.value_or("");
        }
        const std::string place = std::to_string(i + 1) + " of " + std::to_string(count);
        row = std::move(row).with_description(description.empty() ? place : description + ", " + place);
        // The cursor row is selected whenever it is shown, so the list's selection tracks it; it
        // is focused only while the rows have the focus.
        const bool current = i == palette->cursor();
        rows.push_back(std::move(row)
                           .with_bounds(palette->row_bounds(i))
                           .with_set_position(static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(i + 1))
                           .with_focusable(true)
                           .with_selected(current)
                           .with_focused(current && rows_focused));
    }
    a11y::AccessNode list = a11y::AccessNode(a11y::role::kList).with_label("Commands").with_children(std::move(rows));
    // An empty list says so in its description, since it has no rows to read.
    if (count == 0) list = std::move(list).with_description("No matching commands");
    children.push_back(std::move(list));
    return a11y::AccessNode(a11y::role::kDialog)
        .with_label("Command palette")
        .with_bounds(r)
        .with_children(std::move(children));
}

} // namespace orvu_ui::atspi
