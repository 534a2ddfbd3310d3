#pragma once
// Worksheet names that other programs accept: unique without regard to letter case (full
// Unicode lower-casing), never empty.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace plenko::interchange {

class UniqueSheetNames {
  public:
    // `max_chars`: the longest name allowed, in characters (0 for no limit).
    explicit UniqueSheetNames(std::size_t max_chars) : max_chars_(max_chars) {}
    // The name itself (cut to the limit) when unused, else the first free "name (n)", n = 2, 3, ...
    // with the name cut so the whole fits.
    std::string take(std::string_view cleaned);

  private:
    std::size_t max_chars_;
    std::set<std::string> used_;
};

// A name as XLSX allows it: each of [ ] : * ? / \ as "_", characters XML cannot hold dropped,
// at most 31 characters, a leading or trailing apostrophe as "_"; "Sheet" when nothing is left.
std::string clean_xlsx_sheet_name(std::string_view name);
// A name as ODS holds it: characters XML cannot hold dropped; "Sheet" when nothing is left.
std::string clean_ods_sheet_name(std::string_view name);

} // namespace plenko::interchange
