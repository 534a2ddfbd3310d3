#pragma once
// The workbook's resources as the framework asks for them: the whole tree, the root alone, and
// the resource an address names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/resource.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// The tree built from the current selection context; the document is only read.
std::vector<orvu_actions::resource::Resource> assemble_resource_tree(const PlenkoApp &app,
                                                                     crdt::Document &doc);

// The workbook resource alone for the request of the roots (no parent, a cursor); nothing for any
// other request.
orvu_ui::widget::RootResourceAnswer root_resource_answer(const PlenkoApp &app,
                                                         const std::optional<std::string> &parent,
                                                         const std::optional<std::string> &cursor);

// The workbook, a sheet, the selection's range or a cell by its identity text; none for an
// identity that names nothing that exists.
std::optional<orvu_actions::resource::Resource>
resolve_workbook_address(const PlenkoApp &app, crdt::Document &doc, std::string_view address);

} // namespace plenko::app
