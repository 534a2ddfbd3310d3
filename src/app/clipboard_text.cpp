#include "src/app/clipboard_text.hpp"

#include <algorithm>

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

constexpr std::size_t npos = std::string_view::npos;

// The index of the quote closing the quoted field that opens at `open`; npos when it is never
// closed. A doubled quote inside is part of the content.
std::size_t closing_quote(std::string_view text, std::size_t open) {
    std::size_t i = open + 1;
    while ((i = text.find('"', i)) != npos) {
        if (i + 1 < text.size() && text[i + 1] == '"') {
            i += 2;
            continue;
        }
        return i;
    }
    return npos;
}

// Walks the fields of `text` in order. The sink receives the characters of the current field in
// pieces (`add`), and `end_field` at each field's end, with whether a row ends there; `end_field`
// returning false stops the walk.
template <class Sink> void walk_fields(std::string_view text, Sink &sink) {
    std::size_t i = 0;
    bool field_start = true;
    bool ended_row = false; // the last thing read was a row end
    while (i < text.size()) {
        ended_row = false;
        if (field_start && text[i] == '"') {
            field_start = false;
            if (const std::size_t close = closing_quote(text, i); close != npos) {
                // The content, each doubled quote taken as one.
                std::size_t from = i + 1;
                for (std::size_t q; (q = text.find('"', from)) < close; from = q + 2)
                    sink.add(text.substr(from, q + 1 - from));
                sink.add(text.substr(from, close - from));
                i = close + 1;
                continue;
            }
        }
        field_start = false;
        const std::size_t stop = std::min(text.find_first_of("\t\n\r", i), text.size());
        if (stop > i) {
            sink.add(text.substr(i, stop - i));
            i = stop;
            continue;
        }
        const char c = text[i];
        i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        field_start = true;
        ended_row = c != '\t';
        if (!sink.end_field(ended_row)) return;
    }
    // The last field, unless a row end at the very end closed it already.
    if (!ended_row || text.empty()) sink.end_field(true);
}

struct Counter {
    ClipboardShape shape;
    std::uint64_t limit;
    void add(std::string_view piece) {
        if (!piece.empty()) shape.blank = false;
    }
    bool end_field(bool row_end) {
        ++shape.fields;
        if (row_end) ++shape.rows;
        return shape.fields <= limit;
    }
};

struct Builder {
    std::vector<std::vector<std::string>> rows{1};
    std::string field;
    void add(std::string_view piece) { field += piece; }
    bool end_field(bool row_end) {
        rows.back().push_back(std::move(field));
        field.clear();
        if (row_end) rows.emplace_back();
        return true;
    }
};

} // namespace

ClipboardShape clipboard_shape(std::string_view text, std::uint64_t field_limit) {
    Counter counter{{}, field_limit};
    walk_fields(text, counter);
    return counter.shape;
}

std::vector<std::vector<std::string>> clipboard_rows(std::string_view text) {
    Builder builder;
    walk_fields(text, builder);
    builder.rows.pop_back(); // the row the last row end opened
    return std::move(builder.rows);
}

} // namespace plenko::app
