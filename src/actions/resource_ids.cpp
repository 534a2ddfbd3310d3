/*
 * Builds the identity texts of resources by joining a kind prefix and its parts with colons,
 * writing numbers in decimal. For example, cell_resource_id("s1", 2, 5) gives
 * "plenko.cell:s1:2:5". Parts are joined as given, with no escaping.
 */
#include "src/actions/resource_ids.hpp"

#include <charconv>

namespace plenko::actions {

namespace {

// The 24-byte buffer fits any 64-bit unsigned value, which is at most 20 digits.
std::string decimal(std::uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

// Each part gets a leading colon, so an empty list returns just the kind.
std::string join(std::string_view kind, std::initializer_list<std::string_view> parts) {
    std::string out(kind);
    for (std::string_view p : parts) {
        out += ':';
        out += p;
    }
    return out;
}

} // namespace

std::string sheet_resource_id(std::string_view sheet_id) {
    return join(SHEET_KIND, {sheet_id});
}

std::string chart_resource_id(std::string_view sheet_id, std::string_view chart_id) {
    return join(CHART_KIND, {sheet_id, chart_id});
}

std::string comment_resource_id(std::string_view sheet_id, std::string_view comment_id) {
    return join(COMMENT_KIND, {sheet_id, comment_id});
}

std::string cell_resource_id(std::string_view sheet_id, std::uint32_t col, std::uint32_t row) {
    return join(CELL_KIND, {sheet_id, decimal(col), decimal(row)});
}

std::string range_resource_id(std::string_view sheet_id, std::string_view selection) {
    return join(RANGE_KIND, {sheet_id, selection});
}

// Has no selection part, so the result is "plenko.range:{s}" with no trailing colon, which keeps
// it apart from range_resource_id.
std::string sheet_range_id(std::string_view sheet_id) {
    return join(RANGE_KIND, {sheet_id});
}

std::string row_resource_id(std::string_view sheet_id, std::uint32_t row) {
    return join(ROW_KIND, {sheet_id, decimal(row)});
}

std::string column_resource_id(std::string_view sheet_id, std::uint32_t col) {
    return join(COLUMN_KIND, {sheet_id, decimal(col)});
}

} // namespace plenko::actions
