#pragma once
// Building large JSON objects for the harness output in time linear in their size.

#include <nlohmann/json.hpp>
#include <string>

namespace plenko::dev {

// Appends a member to an ordered JSON object without looking for its key first. operator[] and
// emplace search the members one by one, so an object of n keys built with them costs n^2; the
// callers take their keys from a map or a document's key list, where each is unique already.
inline void append_member(nlohmann::ordered_json &object, std::string key, nlohmann::ordered_json value) {
    using Members = nlohmann::ordered_json::object_t::Container;
    static_cast<Members &>(object.get_ref<nlohmann::ordered_json::object_t &>())
        .emplace_back(std::move(key), std::move(value));
}

} // namespace plenko::dev
