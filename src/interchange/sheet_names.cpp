/*
 * Cuts names by Unicode scalar count and makes them unique by comparing full lower-cased forms
 * kept in a set. The two cleaners drop characters XML cannot hold, and the XLSX one also replaces
 * forbidden characters and enforces its 31-character cut.
 */
#include "src/interchange/sheet_names.hpp"

#include "src/formula/unicode_text.hpp"
#include "src/interchange/xml_text.hpp"
#include "src/model/text.hpp"

namespace plenko::interchange {

namespace {

std::string first_chars(std::string_view text, std::size_t n) {
    // Cuts at a scalar boundary so a multibyte character is never split.
    return std::string(text.substr(0, model::byte_offset_of_scalar(text, n)));
}

} // namespace

std::string UniqueSheetNames::take(std::string_view cleaned) {
    std::string base = max_chars_ ? first_chars(cleaned, max_chars_) : std::string(cleaned);
    std::string name = base;
    for (std::size_t n = 2; used_.contains(formula::lower_full(name)); ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        // With a limit the base is cut so name plus suffix fits. For example, with a limit of 31,
        // a taken 31-character name becomes its first 27 characters plus " (2)".
        std::size_t keep = max_chars_ ? max_chars_ - suffix.size() : model::scalar_count(base);
        name = first_chars(base, keep) + suffix;
    }
    used_.insert(formula::lower_full(name));
    return name;
}

std::string clean_xlsx_sheet_name(std::string_view name) {
    std::string out;
    for (char c : xml_clean(name))
        out += std::string_view("[]:*?/\\").find(c) != std::string_view::npos ? '_' : c;
    out = first_chars(out, 31);
    if (!out.empty() && out.front() == '\'') out.front() = '_';
    if (!out.empty() && out.back() == '\'') out.back() = '_';
    return out.empty() ? "Sheet" : out;
}

std::string clean_ods_sheet_name(std::string_view name) {
    std::string out = xml_clean(name);
    return out.empty() ? "Sheet" : out;
}

} // namespace plenko::interchange
