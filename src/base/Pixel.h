// Whole-pixel conversion of geometry that scripts give (positions, sizes),
// shared by everything that hands such numbers to the renderer as integers.
#pragma once

// Truncates toward zero like a plain conversion, but any value a script can
// pass is defined: NaN gives 0, and values beyond +-PIXEL_LIMIT (infinities,
// 1e30, 3e9) are clamped to it. The limit is far outside any window, and
// small enough that a position plus a size still fits in an int.
constexpr int PIXEL_LIMIT = (1 << 30) - 1;

inline int toPixel(float value) {
    if (!(value == value)) return 0;
    if (value >= static_cast<float>(PIXEL_LIMIT)) return PIXEL_LIMIT;
    if (value <= -static_cast<float>(PIXEL_LIMIT)) return -PIXEL_LIMIT;
    return static_cast<int>(value);
}
