#pragma once
// The user's conventions: default currency, date convention, clock and measurement system. Read
// from the per-user settings file; the program never writes it.

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "src/model/number_format.hpp"

namespace plenko::model {

enum class MeasurementSystem : std::uint8_t { Metric, Imperial };

struct Locale {
    Currency currency = Currency::USD;
    DateStyle date_format = DateStyle::Iso;
    TimeClock time_format = TimeClock::H24;
    MeasurementSystem measurement = MeasurementSystem::Metric; // kept, used by no formatting

    friend bool operator==(const Locale &, const Locale &) = default;
};

// Reads a locale from a JSON value: an object with the keys currency, date_format, time_format
// and measurement (all required, other keys skipped) or an array of the four values in that
// order. Each value is its text ("EUR", "US", "H12", "Imperial"), or an object with that text
// as its only key and null as its value. No defaults are filled in: any fault is an error.
std::expected<Locale, std::string> locale_from_value(const nlohmann::json &value);
std::expected<Locale, std::string> locale_from_value(const nlohmann::ordered_json &value);

} // namespace plenko::model
