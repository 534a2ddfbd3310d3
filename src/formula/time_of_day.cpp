/*
 * Maps a serial's fraction to hours, minutes and seconds and a system-clock instant to a serial;
 * now_serial reads the innermost ClockOverride alive on the calling thread, else the wall clock.
 */
#include "src/formula/time_of_day.hpp"

#include <cmath>

#include "src/model/civil_calendar.hpp"
#include "src/model/number.hpp"

namespace plenko::formula {

TimeOfDay time_of_day(double serial) {
    double f = std::fabs(serial - std::trunc(serial));
    auto s = model::saturating_cast<long long>(std::round(f * 86400.0)); // half away from zero
    // A fraction that rounds up to 86400 seconds gives hour 24, which % 24 turns into 0.
    return {static_cast<int>((s / 3600) % 24), static_cast<int>((s % 3600) / 60), static_cast<int>(s % 60)};
}

double serial_of_time(std::chrono::system_clock::time_point t) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    if (ns < 0) ns = 0;
    // Whole seconds and the nanosecond remainder are converted apart, so no count beyond a
    // double's exact integer range is converted at once.
    double seconds = static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
    return seconds / 86400.0 + static_cast<double>(model::SERIAL_OF_UNIX_EPOCH);
}

namespace {
thread_local const double *clock_override = nullptr;
} // namespace

double now_serial() {
    if (clock_override) return *clock_override;
    return serial_of_time(std::chrono::system_clock::now());
}

ClockOverride::ClockOverride(double serial) : previous_(clock_override), serial_(serial) {
    clock_override = &serial_;
}

ClockOverride::~ClockOverride() {
    clock_override = previous_;
}

} // namespace plenko::formula
