#pragma once
// The clock and time-of-day side of date serials: a serial's fraction of a day as hours, minutes
// and seconds, and the current time as a serial.

#include <chrono>

namespace plenko::formula {

struct TimeOfDay {
    int hour = 0;   // 0 to 23
    int minute = 0; // 0 to 59
    int second = 0; // 0 to 59
};

// The time of day of a serial, from the magnitude of its fraction rounded to whole seconds (so a
// negative serial reads like its absolute value, and a fraction that rounds up to a whole day
// gives 00:00:00). NaN and the infinities give midnight.
TimeOfDay time_of_day(double serial);

// A point in time as a serial (UTC); times before 1970-01-01 count as that instant.
double serial_of_time(std::chrono::system_clock::time_point t);

// The current time as a serial: the wall clock (UTC), unless a ClockOverride is in place on this
// thread. NOW and TODAY read it.
double now_serial();

// Fixes the clock that now_serial reads on the constructing thread, for as long as the object
// lives, so that tests and tools evaluate NOW and TODAY deterministically. Overrides nest; each
// one restores the clock it replaced. Other threads keep their own clock.
class ClockOverride {
  public:
    explicit ClockOverride(double serial);
    ~ClockOverride();
    ClockOverride(const ClockOverride &) = delete;
    ClockOverride &operator=(const ClockOverride &) = delete;

  private:
    const double *previous_;
    double serial_;
};

} // namespace plenko::formula
