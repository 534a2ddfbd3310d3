// Feeds arbitrary bytes to the action and operation readers; whatever they accept must be written
// back and read again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/actions/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    if (auto action = plenko::actions::deserialize_action(text)) {
        auto written = plenko::actions::serialize_action(*action);
        if (!written) std::abort(); // everything read is well-formed UTF-8, so it has a JSON form
        auto again = plenko::actions::deserialize_action(*written);
        if (!again || !(*again == *action)) std::abort();
        (void)plenko::actions::describe_action(*action);
    }
    if (auto op = plenko::actions::deserialize_operation(text)) {
        auto written = plenko::actions::serialize_operation(*op);
        if (!written) std::abort();
        auto again = plenko::actions::deserialize_operation(*written);
        if (!again || !(*again == *op)) std::abort();
    }
    return 0;
}
