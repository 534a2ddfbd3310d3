#pragma once
// What the command palette hands the framework when the user runs an entry: the action (its
// resource and spec) and the arguments typed for it; or the search result the user chose.

#include "platform/orvu_actions/params.hpp"
#include "platform/orvu_actions/resource.hpp"
#include "platform/orvu_ui/search_provider.hpp"

namespace orvu_ui::widget::command_palette {

struct PaletteInvocation {
    orvu_actions::resource::FlatAction action;
    orvu_actions::params::ActionArgs args;
};

// A search result chosen in the palette; the framework opens it through the action its id
// addresses.
struct SearchChoice {
    search::provider::SearchResult result;
};

} // namespace orvu_ui::widget::command_palette
