/*
 * Tests time_of_day, which turns a date serial into an hour, minute and second. It also tests
 * serial_of_time, which maps a system-clock instant to a serial, and ClockOverride, which fixes
 * what now_serial returns on the calling thread while the override lives.
 */
#include "src/formula/time_of_day.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace plenko::formula;

TEST(TimeOfDay, RoundsToSecondsAndWraps) {
    struct Case {
        double serial;
        int h, m, s;
    } cases[] = {
        {0.75, 18, 0, 0},     {0.5104166, 12, 15, 0},       {0.99999999, 0, 0, 0}, {-0.25, 6, 0, 0},
        {45658.75, 18, 0, 0}, {1.0 / 86400 * 0.5, 0, 0, 1}, // half a second rounds away from zero
        {NAN, 0, 0, 0},       {INFINITY, 0, 0, 0},          {-1e300, 0, 0, 0},
    };
    // 0.99999999 is under a millisecond before midnight, so it rounds to 00:00:00. -0.25 shows
    // 06:00, the time of its magnitude. NaN, infinity and -1e300 all give midnight.
    for (const auto &c : cases) {
        TimeOfDay t = time_of_day(c.serial);
        EXPECT_EQ(t.hour, c.h) << c.serial;
        EXPECT_EQ(t.minute, c.m) << c.serial;
        EXPECT_EQ(t.second, c.s) << c.serial;
    }
}

TEST(NowSerial, EpochAndOverride) {
    using namespace std::chrono;
    // Serial 25569 is the day of the Unix epoch; 36 hours later adds 1.5 to give 25570.5.
    EXPECT_EQ(serial_of_time(system_clock::time_point{}), 25569.0);
    EXPECT_EQ(serial_of_time(system_clock::time_point{} - hours(24)), 25569.0); // before 1970 counts as 1970
    EXPECT_DOUBLE_EQ(serial_of_time(system_clock::time_point{} + hours(36)), 25570.5);
    double real = now_serial();
    EXPECT_GT(real, 45000.0);
    {
        // Overrides nest: the inner one wins while it lives, and the outer value comes back once
        // the inner one is destroyed.
        ClockOverride fixed(45658.75);
        EXPECT_EQ(now_serial(), 45658.75);
        {
            ClockOverride inner(1.0);
            EXPECT_EQ(now_serial(), 1.0);
            double other = 0;
            std::thread([&] { other = now_serial(); }).join();
            EXPECT_GT(other, 45000.0); // other threads keep the wall clock
        }
        EXPECT_EQ(now_serial(), 45658.75);
    }
    EXPECT_GE(now_serial(), real);
}
