// The date group: DATE, TIME, TODAY, NOW, YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, WEEKDAY.
#include "src/formula/function_groups.hpp"

namespace plenko::formula {

GroupResult call_date(EvalContext &, std::string_view, FunctionArgs) {
    return std::nullopt; // not built yet: these names are "#NAME?" for now
}

} // namespace plenko::formula
