#pragma once
// The display text of an operating-system error number, as the workbook messages show it.

#include <string>
#include <system_error>

namespace plenko::persist {

inline std::string os_error_text(int err) {
    return std::generic_category().message(err);
}

} // namespace plenko::persist
