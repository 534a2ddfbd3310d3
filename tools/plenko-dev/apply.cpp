// plenko-dev apply IN OUT ACTIONS.jsonl: loads the workbook document IN ("-" for an empty one),
// dispatches each line of ACTIONS.jsonl (one action's JSON) as the application dispatches its own
// actions, prints "ok", "refused: <message>" or "error: <text>" for each line, and saves OUT.
#include <fstream>
#include <iostream>
#include <string>

#include "src/actions/action_summary.hpp"
#include "src/actions/dispatch.hpp"
#include "src/actions/encoding.hpp"
#include "tools/plenko-dev/command.hpp"
#include "tools/plenko-dev/crdt_common.hpp"

namespace {

namespace actions = plenko::actions;
using orvu_actions::action::ActionError;

std::string outcome(crdt::Document &doc, actions::HeadsSlot &slot, const std::string &line) {
    auto decoded = actions::decode_action_payload(actions::ACTION_TYPE_ID, line);
    if (!decoded) return "error: " + decoded.error().display();
    const auto &action = static_cast<const actions::PlenkoActionHandler &>(**decoded).action();
    auto result = actions::dispatch_typed_action(slot, doc, actions::ACTION_TYPE_ID, action,
                                                 actions::action_summary(action));
    if (result) return "ok";
    if (const auto *refused = result.error().get_if<ActionError::Refused>())
        return "refused: " + refused->message;
    return "error: " + result.error().display();
}

int run(const plenko::dev::Args &args) {
    if (args.size() != 3) {
        std::cerr << "usage: plenko-dev apply IN OUT ACTIONS.jsonl\n";
        return 2;
    }
    std::ifstream lines(args[2], std::ios::binary);
    if (!lines) {
        std::cerr << "plenko-dev apply: cannot read " << args[2] << "\n";
        return 1;
    }
    auto doc = plenko::dev::crdt_tool::load_document(args[0]);
    if (!doc) return 1;
    actions::HeadsSlot slot;
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << outcome(*doc, slot, line) << '\n';
    }
    return plenko::dev::crdt_tool::save_document(*doc, args[1]) ? 0 : 1;
}

const plenko::dev::Command cmd{
    "apply",
    "apply IN OUT ACTIONS.jsonl   dispatch each line's action on IN (\"-\": empty), "
    "print ok/refused/error, save OUT",
    run};

} // namespace
