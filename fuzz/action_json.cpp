// Feeds arbitrary bytes to the action and operation readers; whatever they accept must be written
// back and read again to the same value. The one-pass JSON lexer must accept exactly the texts a
// general strict JSON reader accepts (it refuses a byte-order mark, nesting beyond its limit and
// anything after a NUL byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/actions/json.hpp"
#include "src/model/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto tokens = plenko::model::json::tokenize(text);
    const bool too_deep = !tokens && tokens.error() == "recursion limit exceeded";
    // The general reader also stops at a NUL byte as if the text ended there.
    const bool comparable = !too_deep && text.find('\0') == std::string_view::npos;
    const bool general = nlohmann::json::accept(text) && !text.starts_with("\xEF\xBB\xBF");
    if (comparable && tokens.has_value() != general) std::abort();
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
