/*
 * Builds the workbook's resource tree from the selection's actions and resolves resource addresses
 * against it. Workbook, sheet and range addresses are found by matching ids in that tree, and
 * sheet and range matches are then checked against the document's sheets by identity. Cell
 * addresses need not be in the tree and are parsed from their own text instead.
 */
#include "src/app/resources.hpp"

#include "src/actions/resource_ids.hpp"
#include "src/actions/resource_tree.hpp"
#include "src/app/selection_context.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number.hpp"

namespace plenko::app {

namespace {

using orvu_actions::resource::Resource;

constexpr std::string_view kSheetPrefix = "plenko.sheet:";
constexpr std::string_view kRangePrefix = "plenko.range:";
constexpr std::string_view kCellPrefix = "plenko.cell:";

bool sheet_exists(const crdt::Document &doc, std::string_view identity) {
    return doc::find_sheet_by_identity(doc, identity).has_value();
}

// Takes "plenko.cell:{sheet identity}:{col}:{row}". Any other count of colon-separated parts, a
// number that does not parse, or a column or row at or past MAX_COLS or MAX_ROWS gives none, as
// does an unknown sheet.
std::optional<Resource> resolve_cell(const crdt::Document &doc, std::string_view address) {
    if (!address.starts_with(kCellPrefix)) return std::nullopt;
    std::string_view rest = address.substr(kCellPrefix.size());
    std::vector<std::string_view> parts;
    // Splits at every colon and keeps empty parts, so "x::7" gives three parts with an empty
    // column, which parse_u32 then has to reject.
    for (std::size_t at = 0;;) {
        auto colon = rest.find(':', at);
        parts.push_back(
            rest.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    if (parts.size() != 3) return std::nullopt;
    auto col = model::parse_u32(parts[1]);
    auto row = model::parse_u32(parts[2]);
    if (!col || !row || *col >= model::MAX_COLS || *row >= model::MAX_ROWS) return std::nullopt;
    if (!sheet_exists(doc, parts[0])) return std::nullopt;
    return actions::cell_resource(parts[0], *col, *row);
}

} // namespace

std::vector<Resource> assemble_resource_tree(const PlenkoApp &app, crdt::Document &doc) {
    return actions::build_resource_tree(selection_actions(app), doc);
}

orvu_ui::widget::RootResourceAnswer root_resource_answer(const PlenkoApp &app,
                                                         const std::optional<std::string> &parent,
                                                         const std::optional<std::string> &cursor) {
    orvu_ui::widget::RootResourceAnswer answer{{}, std::string(), true};
    // Only a root query that carries a cursor gets the workbook resource.
    if (!parent && cursor) answer.resources.push_back(actions::workbook_resource(selection_actions(app)));
    return answer;
}

std::optional<Resource> resolve_workbook_address(const PlenkoApp &app, crdt::Document &doc,
                                                 std::string_view address) {
    auto tree = assemble_resource_tree(app, doc);
    // The tree's first entry is the workbook; its children are sheets, and theirs are ranges.
    if (tree.empty()) return std::nullopt;
    const Resource &workbook = tree.front();
    if (address == workbook.id) return workbook;
    for (const Resource &sheet : workbook.children) {
        if (sheet.id == address) {
            // A match in the tree is not enough: the id must carry the sheet prefix and name a
            // sheet the document still holds.
            if (!address.starts_with(kSheetPrefix) || !sheet_exists(doc, address.substr(kSheetPrefix.size())))
                return std::nullopt;
            return sheet;
        }
        for (const Resource &child : sheet.children) {
            if (child.id != address) continue;
            if (!address.starts_with(kRangePrefix)) return std::nullopt;
            std::string_view rest = address.substr(kRangePrefix.size());
            // The range's sheet identity is the text up to the first colon after the prefix.
            auto colon = rest.find(':');
            if (colon == std::string_view::npos || !sheet_exists(doc, rest.substr(0, colon)))
                return std::nullopt;
            return child;
        }
    }
    // Anything not matched in the tree is tried as a cell address.
    return resolve_cell(doc, address);
}

} // namespace plenko::app
