/*
 * Sends a call to six groups in turn through a fixed table of function pointers; a group that does
 * not own the name returns an empty optional and the next one is tried.
 */
#include "src/formula/functions.hpp"

#include "src/formula/function_groups.hpp"

namespace plenko::formula {

CellValue call_function(EvalContext &ctx, std::string_view name, FunctionArgs args) {
    using Group = GroupResult (*)(EvalContext &, std::string_view, FunctionArgs);
    static constexpr Group groups[] = {call_aggregate, call_logical, call_math,
                                       call_text,      call_lookup,  call_date};
    for (Group g : groups)
        if (auto v = g(ctx, name, args)) return std::move(*v);
    return CellError::Name;
}

} // namespace plenko::formula
