#pragma once
// Bound nodes: the named interface elements (toolbar buttons, name box, formula bar, add-sheet
// button, sheet tabs, annotation card buttons) the framework can activate by identity, each
// exactly as a click would; and the commands of the chart and comment cards.

#include <optional>
#include <string_view>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/app/annotation_records.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// The card command an annotation node stands for ("{kind}:{identity}:{verb}", after the
// "plenko.annotation:" prefix); none when the kind, verb or annotation is unknown.
std::optional<AnnotationCommand> annotation_node_command(const PlenkoApp &app, std::string_view rest);

// True when the identity named an element and its action was carried out.
bool activate_bound_node(PlenkoApp &app, std::string_view identity,
                         const orvu_ui::widget::Activation &activation, crdt::Document &doc);

// Runs a card command on the active sheet, then refreshes and redraws.
void run_annotation_command(PlenkoApp &app, crdt::Document &doc, const AnnotationCommand &command);

} // namespace plenko::app
