#pragma once
// The workbook as the action system sees it: a tree of resources (workbook, sheets, the current
// selection, charts, comment threads) each carrying its action specs, plus the standalone
// resource of one cell and the addresses of the "open" actions.
//
// The tree is rebuilt on every request from the selection context the application supplies and
// from each sheet's annotations; nothing of it is kept. Sheet positions baked into its actions
// are those of the moment it was built; the actions are checked by identity when applied.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/door.hpp"
#include "platform/orvu_actions/resource.hpp"

namespace plenko::actions {

using orvu_actions::resource::Resource;

// One sheet as the tree lists it, in tab order.
struct SheetEntry {
    std::string id;
    std::string name;
};

// The active sheet's part of the selection context: the sheet, the A1 text of the selection
// ("B2" or "B2:D9") and the specs offered for it.
struct ActiveSelection {
    std::string sheet_id;
    std::string selection;
    std::vector<orvu_actions::resource::ActionSpec> specs;
};

// What the application knows of its current state when the tree is asked for.
struct SelectionContext {
    std::vector<SheetEntry> sheets;
    std::uint64_t sheet_count = 0;
    // Workbook-level specs of the application, listed first on the workbook.
    std::vector<orvu_actions::resource::ActionSpec> app_specs;
    // Present when a sheet is active.
    std::optional<ActiveSelection> active;
};

// What the tree needs of a sheet's charts and comment threads.
struct ChartEntry {
    std::string id;
    std::string title;
    std::string kind; // "column" or "line"
    std::uint32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
};
struct CommentEntry {
    std::string id;
    std::uint32_t c0 = 0, r0 = 0; // the anchor's first corner
    bool resolved = false;
};
struct SheetAnnotations {
    std::vector<ChartEntry> charts;
    std::vector<CommentEntry> comments; // ordered by identity
};
// The annotations of the sheet at a 0-based tab position; read, never created.
using AnnotationReader = std::function<SheetAnnotations(std::size_t position)>;

// Exactly one root: the workbook with its sheets and their children.
std::vector<Resource> build_resource_tree(const SelectionContext &context,
                                          const AnnotationReader &annotations);

// The charts and comment threads the document holds for the sheet at a position, read in place:
// the document is never written, not even to repair a missing workbook root, and never copied.
SheetAnnotations read_sheet_annotations(crdt::Document &doc, std::size_t position);

// The tree with each sheet's annotations read from the document (read_sheet_annotations).
std::vector<Resource> build_resource_tree(const SelectionContext &context, crdt::Document &doc);

// The workbook with its own actions and no children.
Resource workbook_resource(const SelectionContext &context);

// A cell on its own, labelled with its A1 text, whose one action "open" reveals it.
Resource cell_resource(std::string_view sheet_id, std::uint32_t col, std::uint32_t row);

orvu_actions::door::ActionAddress action_address(std::string_view resource_id, std::string_view action_name);
orvu_actions::door::ActionAddress sheet_open_address(std::string_view sheet_id);
orvu_actions::door::ActionAddress cell_open_address(std::string_view sheet_id, std::uint32_t col,
                                                    std::uint32_t row);

} // namespace plenko::actions
