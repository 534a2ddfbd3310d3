#include "src/doc/locale.hpp"

#include <array>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/settings_store/settings_path.hpp"
#include "src/model/text.hpp"

namespace plenko::doc {

namespace {

using nlohmann::json;

// A settings file is a few hundred bytes; anything beyond this is not one.
constexpr std::uintmax_t kMaxSettingsBytes = 1 << 20;

constexpr std::array<const char *, 4> kFields = {"currency", "date_format", "time_format", "measurement"};

std::string type_words(const json &v) {
    switch (v.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string:
        return "string \"" + v.get<std::string>() + "\"";
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    case json::value_t::number_float:
        return "floating point `" + v.dump() + "`";
    case json::value_t::number_integer:
        return "integer `" + v.dump() + "`";
    case json::value_t::number_unsigned:
        return "integer `" + v.dump() + "`";
    default:
        return "value";
    }
}

// The text of an enumeration value: a string, or a map whose single key is the text and whose
// value is null.
std::expected<std::string, std::string> variant_text(const json &v) {
    if (v.is_string()) return v.get<std::string>();
    if (!v.is_object()) return std::unexpected("invalid type: " + type_words(v) + ", expected string or map");
    if (v.size() != 1)
        return std::unexpected("invalid length " + std::to_string(v.size()) +
                               ", expected map with a single key");
    auto it = v.begin();
    if (!it.value().is_null())
        return std::unexpected("invalid type: " + type_words(it.value()) + ", expected unit variant");
    return it.key();
}

template <class T, std::size_t N>
std::expected<T, std::string> read_variant(const json &v,
                                           const std::array<std::pair<const char *, T>, N> &names) {
    auto text = variant_text(v);
    if (!text) return std::unexpected(text.error());
    for (const auto &[name, value] : names)
        if (*text == name) return value;
    std::string expected;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) expected += i + 1 == N ? " or " : ", ";
        expected += std::string("`") + names[i].first + "`";
    }
    return std::unexpected("unknown variant `" + *text + "`, expected " + (N == 2 ? "" : "one of ") +
                           expected);
}

constexpr std::array<std::pair<const char *, model::Currency>, 9> kCurrencies = {{
    {"USD", model::Currency::USD},
    {"EUR", model::Currency::EUR},
    {"GBP", model::Currency::GBP},
    {"JPY", model::Currency::JPY},
    {"CHF", model::Currency::CHF},
    {"CAD", model::Currency::CAD},
    {"AUD", model::Currency::AUD},
    {"CNY", model::Currency::CNY},
    {"INR", model::Currency::INR},
}};
constexpr std::array<std::pair<const char *, model::DateStyle>, 4> kDateStyles = {{
    {"ISO", model::DateStyle::Iso},
    {"US", model::DateStyle::Us},
    {"EU", model::DateStyle::Eu},
    {"Long", model::DateStyle::Long},
}};
constexpr std::array<std::pair<const char *, model::TimeClock>, 2> kClocks = {{
    {"H24", model::TimeClock::H24},
    {"H12", model::TimeClock::H12},
}};
constexpr std::array<std::pair<const char *, MeasurementSystem>, 2> kMeasurements = {{
    {"Metric", MeasurementSystem::Metric},
    {"Imperial", MeasurementSystem::Imperial},
}};

std::expected<Locale, std::string> locale_from_fields(const std::array<const json *, 4> &f) {
    auto currency = read_variant(*f[0], kCurrencies);
    if (!currency) return std::unexpected(currency.error());
    auto date = read_variant(*f[1], kDateStyles);
    if (!date) return std::unexpected(date.error());
    auto clock = read_variant(*f[2], kClocks);
    if (!clock) return std::unexpected(clock.error());
    auto measurement = read_variant(*f[3], kMeasurements);
    if (!measurement) return std::unexpected(measurement.error());
    return Locale{*currency, *date, *clock, *measurement};
}

std::optional<std::string> read_small_file(const std::filesystem::path &path) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxSettingsBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A file that grew while we read is not the one we sized; keep what was there, refuse more.
    if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return text;
}

} // namespace

std::string_view measurement_text(MeasurementSystem m) {
    return m == MeasurementSystem::Imperial ? "Imperial" : "Metric";
}

std::expected<Locale, std::string> locale_from_json(const json &value) {
    if (value.is_object()) {
        std::array<const json *, 4> fields{};
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            auto it = value.find(kFields[i]);
            if (it == value.end()) return std::unexpected(std::string("missing field `") + kFields[i] + "`");
            fields[i] = &*it;
        }
        return locale_from_fields(fields);
    }
    if (value.is_array()) {
        if (value.size() < 4)
            return std::unexpected("invalid length " + std::to_string(value.size()) +
                                   ", expected struct Locale with 4 elements");
        if (value.size() > 4)
            return std::unexpected("invalid length " + std::to_string(value.size()) +
                                   ", expected fewer elements in array");
        return locale_from_fields({&value[0], &value[1], &value[2], &value[3]});
    }
    return std::unexpected("invalid type: " + type_words(value) + ", expected struct Locale");
}

Locale parse_settings_locale(std::string_view text) {
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return Locale{};
    auto it = root.find("locale");
    if (it == root.end()) return Locale{};
    return locale_from_json(*it).value_or(Locale{});
}

Locale load_locale_file(const std::filesystem::path &path) {
    auto text = read_small_file(path);
    if (!text || !model::is_valid_utf8(*text)) return Locale{};
    return parse_settings_locale(*text);
}

Locale load_user_locale() {
    auto path = settings_store::settings_path();
    if (!path) return Locale{};
    return load_locale_file(*path);
}

} // namespace plenko::doc
