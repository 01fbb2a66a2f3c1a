// Conversions of script numbers to the integers the platform takes. Script
// numbers can be NaN, infinite or far beyond int; converting such a float
// to int is undefined behaviour, so every conversion goes through here.
#pragma once

#include <cmath>
#include <limits>

// A pixel coordinate or size: truncated toward zero, NaN as 0, and values
// beyond the int range clamped to its ends.
inline int toPixel(float value) {
    if (std::isnan(value)) return 0;
    constexpr float LOWEST = -2147483648.0f;       // INT_MIN, exactly
    constexpr float PAST_HIGHEST = 2147483648.0f;  // INT_MAX + 1, the first float above the range
    if (value <= LOWEST) return std::numeric_limits<int>::min();
    if (value >= PAST_HIGHEST) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}
