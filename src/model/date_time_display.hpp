#pragma once
// Dates and times of day shown from a date serial, in each date convention and clock.

#include <string>

#include "src/model/number_format.hpp"

namespace plenko::model {

// Month abbreviations "Jan" ... "Dec" for months 1 to 12.
std::string_view month_abbreviation(int month);

// The civil date of the day the serial falls on (the time of day is ignored), years padded to
// four characters with a negative year's sign inside the width: Iso "2024-03-05", Us
// "03/05/2024", Eu "05/03/2024", Long "05 Mar 2024"; serial -700000 shows "-017-06-18".
// Serials are clamped to ±4,000,000 days and NaN counts as 0.
std::string format_date(double serial, DateStyle style);

// The time of day of the serial's fraction (taken positive, rounded to whole seconds, halves
// away from zero; seconds not shown): H24 "09:30", H12 "9:30 AM", "12:05 AM". A fraction that
// rounds up to a whole day shows as midnight; NaN and the infinities show midnight too.
std::string format_time(double serial, TimeClock clock);

} // namespace plenko::model
