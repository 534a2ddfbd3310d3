// The strict reader of actions and operations, from the declared field tables.
#include <array>

#include "src/actions/json.hpp"
#include "src/actions/json_fields.hpp"

namespace plenko::actions {

namespace json = model::json;

namespace {

// A record type counts as a unit variant when its field table is empty; both readers below choose
// their branch on this at compile time.
template <class T> constexpr bool is_unit() {
    return std::tuple_size_v<decltype(json::RecordTraits<T>::fields)> == 0;
}

// Reads the content after a variant's key in the map form {"Name": content}. A unit alternative
// accepts only null there, while any other alternative reads a record into a default-built T and
// is wrapped at index I, so errors from read_record pass through unchanged.
template <class Variant, std::size_t I> json::Result<Variant> read_content(json::Reader &r) {
    using T = std::variant_alternative_t<I, Variant>;
    T value{};
    if constexpr (is_unit<T>()) {
        // {"ToggleFormulaView":null} reads like "ToggleFormulaView".
        if (r.peek().kind != json::TokenKind::Null)
            return std::unexpected(json::invalid_type(r.peek(), json::RecordTraits<T>::expecting));
        r.take();
    } else {
        if (auto ok = json::read_record(r, value); !ok) return std::unexpected(std::move(ok.error()));
    }
    return Variant{std::in_place_index<I>, std::move(value)};
}

// Reads the bare string form "Name", whose token the caller has already taken. Only unit
// alternatives may stand alone, so "SomeRecord" fails with that record's expecting text.
template <class Variant, std::size_t I> json::Result<Variant> read_bare(json::Reader &) {
    using T = std::variant_alternative_t<I, Variant>;
    if constexpr (is_unit<T>()) {
        return Variant{std::in_place_index<I>};
    } else {
        return std::unexpected("invalid type: unit variant, expected " +
                               std::string(json::RecordTraits<T>::expecting));
    }
}

// Compile-time tables indexed like the variant's alternatives: names[i] is alternative i's name,
// and content[i] and bare[i] are its two readers, so a looked-up index picks the reader without a
// switch.
template <class Variant> struct VariantTable {
    using Fn = json::Result<Variant> (*)(json::Reader &);
    static constexpr std::size_t size = std::variant_size_v<Variant>;
    static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, size>{
            json::RecordTraits<std::variant_alternative_t<I, Variant>>::name...};
    }
    (std::make_index_sequence<size>{});
    static constexpr auto content = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Fn, size>{&read_content<Variant, I>...};
    }
    (std::make_index_sequence<size>{});
    static constexpr auto bare = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Fn, size>{&read_bare<Variant, I>...};
    }
    (std::make_index_sequence<size>{});
};

// Linear search by exact name where the first match wins; an unknown name yields an error that
// lists every known name.
template <class Variant> json::Result<std::size_t> variant_index(std::string_view name) {
    using Table = VariantTable<Variant>;
    for (std::size_t i = 0; i < Table::size; ++i)
        if (Table::names[i] == name) return i;
    return std::unexpected(json::unknown_variant(name, Table::names));
}

// Accepts either "Name" or an object with exactly one key. For {"A":{...},"B":1} the entry under A
// is read, then the rest of the object is skipped and the length is reported as 1 plus what
// skip_rest_of_container returns.
template <class Variant> json::Result<Variant> read_variant(json::Reader &r) {
    using Table = VariantTable<Variant>;
    const json::Token &first = r.peek();
    if (first.kind == json::TokenKind::String) {
        // The name is looked up before the token is taken, so a bad name is reported while the
        // reader still points at it.
        auto index = variant_index<Variant>(first.text);
        if (!index) return std::unexpected(std::move(index.error()));
        r.take();
        return Table::bare[*index](r);
    }
    if (first.kind != json::TokenKind::BeginObject)
        return std::unexpected(json::invalid_type(first, "string or map"));
    r.take();
    // An empty object {} is reported as length 0.
    if (r.peek().kind != json::TokenKind::Key)
        return std::unexpected(json::invalid_length(0, "map with a single key"));
    auto index = variant_index<Variant>(r.take().text);
    if (!index) return std::unexpected(std::move(index.error()));
    auto value = Table::content[*index](r);
    if (!value) return value;
    if (r.peek().kind != json::TokenKind::EndObject)
        return std::unexpected(json::invalid_length(1 + r.skip_rest_of_container(), "map with a single key"));
    r.take();
    return value;
}

// Parses one whole text into Variant; the variant's result is held back until finish has checked
// the remaining text.
template <class Variant> std::expected<Variant, std::string> read_text(std::string_view text) {
    try {
        json::Reader reader(text);
        auto value = read_variant<Variant>(reader);
        // A syntax error anywhere in the text outranks what the records made of its first part.
        if (auto syntax = reader.finish()) return std::unexpected(std::move(*syntax));
        return value;
    } catch (const std::exception &e) { // allocation failure on a huge payload
        return std::unexpected(std::string("could not read the payload: ") + e.what());
    }
}

} // namespace

// Both entry points share read_text and differ only in the variant type they read.
std::expected<PlenkoAction, std::string> deserialize_action(std::string_view text) {
    return read_text<PlenkoAction>(text);
}

std::expected<PlenkoOperation, std::string> deserialize_operation(std::string_view text) {
    return read_text<PlenkoOperation>(text);
}

} // namespace plenko::actions
