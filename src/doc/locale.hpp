#pragma once
// The user's locale: default conventions for new formats, kept under "locale" in the per-user
// settings file, which the program only reads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "src/model/number_format.hpp"

namespace plenko::doc {

enum class MeasurementSystem : std::uint8_t { Metric, Imperial };

struct Locale {
    model::Currency currency = model::Currency::USD;
    model::DateStyle date_format = model::DateStyle::Iso;
    model::TimeClock time_format = model::TimeClock::H24;
    MeasurementSystem measurement = MeasurementSystem::Metric; // kept, used by no formatting

    friend bool operator==(const Locale &, const Locale &) = default;
};

// "Metric" / "Imperial".
std::string_view measurement_text(MeasurementSystem m);

// A Locale from its JSON form: an object with the keys currency, date_format, time_format and
// measurement (others ignored), or an array of exactly those four values in that order. Each value
// is its exact text ("USD", "ISO", "H24", "Metric") or an object with that text as its only key
// and null as its value. The error says what was wrong, e.g. "missing field `measurement`".
std::expected<Locale, std::string> locale_from_json(const nlohmann::json &value);

// The locale under "locale" in a settings file's text; the default locale when the text is not
// JSON, has no "locale", or that value does not read as a whole Locale.
Locale parse_settings_locale(std::string_view text);

// The locale in the given settings file; the default when it cannot be read (missing, not UTF-8,
// larger than any settings file should be).
Locale load_locale_file(const std::filesystem::path &path);

// The user's locale from the settings store's file, read afresh on every call.
Locale load_user_locale();

} // namespace plenko::doc
