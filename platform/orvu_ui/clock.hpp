#pragma once
// The framework's monotonic clock.

#include <chrono>

namespace orvu_ui::clock {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

inline Instant now() { return std::chrono::steady_clock::now(); }

} // namespace orvu_ui::clock
