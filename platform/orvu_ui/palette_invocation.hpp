#pragma once
// What the command palette hands the framework when the user runs an entry: the action (its
// resource and spec) and the arguments typed for it.

#include "platform/orvu_actions/params.hpp"
#include "platform/orvu_actions/resource.hpp"

namespace orvu_ui::widget::command_palette {

struct PaletteInvocation {
    orvu_actions::resource::FlatAction action;
    orvu_actions::params::ActionArgs args;
};

} // namespace orvu_ui::widget::command_palette
