// The lookup group (VLOOKUP, HLOOKUP, INDEX, MATCH, CHOOSE) and the criteria functions that the
// aggregate group names (SUMIF, COUNTIF, AVERAGEIF, COUNTIFS, SUMIFS, AVERAGEIFS).
#include "src/formula/function_groups.hpp"

namespace plenko::formula {

GroupResult call_lookup(EvalContext &, std::string_view, FunctionArgs) {
    return std::nullopt; // not built yet: these names are "#NAME?" for now
}

GroupResult call_criteria(EvalContext &, std::string_view, FunctionArgs) {
    return std::nullopt; // not built yet: these names are "#NAME?" for now
}

} // namespace plenko::formula
