#pragma once
// Parameters of an action spec and the arguments a user gives for them.
//
// A spec names its parameters; when the user invokes it with text for them (in the command
// palette, for instance), the framework hands the execution an ActionArgs of name -> text.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvu_actions::params {

struct ParamSpec {
    std::string name;  // the key under which the argument arrives
    std::string label; // what the user is asked for
    bool required = false;
    friend bool operator==(const ParamSpec &, const ParamSpec &) = default;
};

class ActionArgs {
  public:
    ActionArgs() = default;
    ActionArgs(std::initializer_list<std::pair<const std::string, std::string>> values) : values_(values) {}

    // Sets (or replaces) the argument `name`.
    ActionArgs &set(std::string name, std::string value) {
        values_.insert_or_assign(std::move(name), std::move(value));
        return *this;
    }

    // The argument's text as given, or none when it was not given.
    std::optional<std::string> text(std::string_view name) const {
        auto it = values_.find(name);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

    bool empty() const { return values_.empty(); }
    friend bool operator==(const ActionArgs &, const ActionArgs &) = default;

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace orvu_actions::params
