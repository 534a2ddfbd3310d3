/*
 * Reads a Locale from a JSON value already in memory. It declares the measurement system's texts
 * and Locale's four fields so that the generic record reader accepts either the object or the
 * array form. Each public overload tokenizes the value, reads it, and returns any exception as an
 * error text.
 */
#include "src/model/locale.hpp"

#include <nlohmann/json.hpp>

#include "src/model/json_reader.hpp"

namespace plenko::model::json {

template <> struct EnumTraits<MeasurementSystem> {
    // Indexed alike with `values`: the text at position i yields the value at position i.
    static constexpr std::array<std::string_view, 2> names = {"Metric", "Imperial"};
    static constexpr std::array<MeasurementSystem, 2> values = {MeasurementSystem::Metric,
                                                                MeasurementSystem::Imperial};
};

template <> struct RecordTraits<Locale> {
    static constexpr std::string_view expecting = "struct Locale";
    // Tuple order is the order of the array form; no field is optional, so all four are required.
    static constexpr auto fields =
        std::tuple{field("currency", &Locale::currency), field("date_format", &Locale::date_format),
                   field("time_format", &Locale::time_format), field("measurement", &Locale::measurement)};
};

} // namespace plenko::model::json

namespace plenko::model {

namespace {

std::expected<Locale, std::string> read_locale(std::vector<json::Token> tokens) {
    json::Reader reader(std::move(tokens));
    Locale locale;
    // On failure the partly filled locale is dropped, and only the error is returned.
    if (auto ok = json::read_value(reader, locale); !ok) return std::unexpected(std::move(ok.error()));
    return locale;
}

template <class Json> std::expected<Locale, std::string> read_locale_value(const Json &value) {
    try {
        return read_locale(json::tokenize_value(value));
    } catch (const std::exception &e) { // only allocation can fail here
        return std::unexpected(std::string(e.what()));
    }
}

} // namespace

std::expected<Locale, std::string> locale_from_value(const nlohmann::json &value) {
    return read_locale_value(value);
}

std::expected<Locale, std::string> locale_from_value(const nlohmann::ordered_json &value) {
    return read_locale_value(value);
}

} // namespace plenko::model
