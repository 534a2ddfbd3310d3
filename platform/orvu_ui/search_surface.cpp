/*
 * Carries out what the palette widget leaves behind: a command invocation runs as is, while a
 * chosen search result is first turned into one. The result's action address is resolved to a live
 * resource, and the named action's spec becomes a palette invocation that goes through the same
 * run_invocation path. Any failure becomes an InvocationResult of kind Failed, which serve_palette
 * hands back to the widget together with any operation the run began.
 */
#include "platform/orvu_ui/search_surface.hpp"

namespace orvu_ui::launch {

namespace {

using Kind = InvocationResult::Kind;

// Providers are asked in their listed order and the first non-empty answer wins; null providers
// are skipped. Only when none resolves does the widget look up the address's resource identity in
// the state's document.
std::optional<orvu_actions::resource::Resource> resolve(widget::Widget &root, state::State &state,
                                                        const orvu_actions::door::ActionAddress &address) {
    for (const auto &provider : root.search_provider()) {
        if (!provider) continue;
        if (auto found = provider->resolve_search_result(address)) return found;
    }
    return root.resolve_address(state.document(), address.resource);
}

// Every failure in opening a result ends here with the same cause, carrying the result's title as
// the message so the widget can say which entry did not open.
InvocationResult unresolved(const search::provider::SearchResult &result) {
    InvocationResult r;
    r.kind = Kind::Failed;
    r.cause = widget::InvocationFailure::Kind::Unresolved;
    r.message = result.title;
    return r;
}

} // namespace

InvocationResult open_search_result(widget::Widget &root, const app::App &app, state::State &state,
                                    const search::provider::SearchResult &result, const std::string &app_id) {
    // Three cases end as unresolved: the id is not an action id, no resource is found, or the
    // resource no longer offers the named action.
    const auto address = result.action_address();
    if (!address) return unresolved(result);
    const auto resource = resolve(root, state, *address);
    if (!resource) return unresolved(result);
    const orvu_actions::resource::ActionSpec *spec = resource->find_action(address->action);
    if (!spec) return unresolved(result);
    // The invocation is built from the resolved resource, so its current id, kind and label are
    // used rather than the result's own text.
    const widget::command_palette::PaletteInvocation invocation{
        {resource->id, resource->kind, resource->label, *spec}, {}};
    return run_invocation(root, app, state, invocation, app_id);
}

std::optional<widget::InvocationFailure> invocation_failure(const InvocationResult &result) {
    if (result.kind != Kind::Failed) return std::nullopt;
    return widget::InvocationFailure{result.cause, result.message};
}

bool serve_palette(widget::Widget &root, const app::App &app, state::State &state,
                   PendingOperations &operations, const std::string &app_id) {
    std::optional<InvocationResult> done;
    // Only one thing is served per call, and a pending invocation goes before a pending choice; a
    // choice left behind waits for the next call.
    if (auto invocation = root.take_palette_invocation())
        done = run_invocation(root, app, state, *invocation, app_id);
    else if (auto choice = root.take_search_choice())
        done = open_search_result(root, app, state, choice->result, app_id);
    if (!done) return false;
    // The operation id is recorded whether or not the run failed, and the failure report is
    // checked on its own.
    if (done->op_id) operations.add(*done->op_id);
    if (auto failure = invocation_failure(*done)) root.report_invocation_failure(*failure);
    return true;
}

} // namespace orvu_ui::launch
