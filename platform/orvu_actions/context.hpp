#pragma once
// What accompanies a dispatch in words: a short history label, the application that made the
// action, and the named resource it touches. Every part may be left empty.

#include <optional>
#include <string>

namespace orvu_actions::context {

struct ApplicationInfo {
    std::string id;   // desktop identifier, reverse-domain
    std::string name; // human-readable name
    friend bool operator==(const ApplicationInfo &, const ApplicationInfo &) = default;
};

struct ResourceInfo {
    std::string id;
    std::string kind;
    std::string label;
    friend bool operator==(const ResourceInfo &, const ResourceInfo &) = default;
};

struct ActionContext {
    std::string label;
    std::optional<ApplicationInfo> application;
    std::optional<ResourceInfo> resource;
    friend bool operator==(const ActionContext &, const ActionContext &) = default;
};

} // namespace orvu_actions::context
