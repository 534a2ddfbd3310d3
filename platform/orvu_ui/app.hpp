#pragma once
// The framework's application object: what the launcher keeps for the running program besides
// its root widget, notably the action registry that turns encoded actions back into handlers.

#include "platform/orvu_actions/registry.hpp"

namespace orvu_ui::app {

class App {
  public:
    static orvu_actions::registry::ActionRegistry& action_registry_mut(App& app) { return app.registry_; }
    const orvu_actions::registry::ActionRegistry& action_registry() const { return registry_; }

  private:
    orvu_actions::registry::ActionRegistry registry_;
};

} // namespace orvu_ui::app
