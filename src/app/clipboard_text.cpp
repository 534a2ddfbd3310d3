#include "src/app/clipboard_text.hpp"

namespace plenko::app {

std::string clipboard_field(std::string_view display) {
    if (display.find_first_of("\t\n\r\"") == std::string_view::npos) return std::string(display);
    std::string out = "\"";
    for (char c : display) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// The end of the quoted field opening at `open` (the index just past its closing quote), with its
// content appended to `field`; npos when the quote is never closed.
std::size_t read_quoted(std::string_view text, std::size_t open, std::string &field) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            field += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
        } else {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::vector<std::vector<std::string>> clipboard_rows(std::string_view text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    std::size_t i = 0;
    bool field_start = true;
    while (i < text.size()) {
        const char c = text[i];
        if (field_start && c == '"') {
            std::string quoted;
            std::size_t end = read_quoted(text, i, quoted);
            field_start = false;
            if (end != std::string_view::npos) {
                field += quoted;
                i = end;
                continue;
            }
        }
        field_start = false;
        if (c == '\t' || c == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            field_start = true;
            if (c == '\n' && i + 1 < text.size()) rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
        ++i;
    }
    // The last field, unless the text ended with a line break that closed the row already.
    if (!field_start || text.empty() || text.back() != '\n') rows.back().push_back(std::move(field));
    return rows;
}

} // namespace plenko::app
