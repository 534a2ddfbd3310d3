// The text group: LEN, UPPER, LOWER, TRIM, PROPER, LEFT, RIGHT, MID, CONCAT, CONCATENATE,
// SUBSTITUTE, REPLACE, FIND, SEARCH, REPT, VALUE, EXACT, CHAR, CODE, TEXTJOIN, TEXT.
#include "src/formula/function_groups.hpp"

namespace plenko::formula {

GroupResult call_text(EvalContext &, std::string_view, FunctionArgs) {
    return std::nullopt; // not built yet: these names are "#NAME?" for now
}

} // namespace plenko::formula
