// Script numbers to whole pixels (base/Pixel.h): truncation toward zero up to
// the edges of PIXEL_LIMIT, and a defined answer for every float there is.
#include "base/Pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

TEST(Pixel, EdgesOfTheLimitAndOfZero) {
    using limits = std::numeric_limits<float>;
    // The limit as a float rounds up to 2^30; the float below it is 2^30 - 64.
    const float belowLimit = std::nextafter(static_cast<float>(PIXEL_LIMIT), 0.0f);
    const struct {
        float value;
        int pixel;
    } cases[] = {
        {belowLimit, 1073741760},
        {-belowLimit, -1073741760},
        {static_cast<float>(PIXEL_LIMIT), PIXEL_LIMIT},
        {-static_cast<float>(PIXEL_LIMIT), -PIXEL_LIMIT},
        {limits::max(), PIXEL_LIMIT},
        {limits::lowest(), -PIXEL_LIMIT},
        {-limits::quiet_NaN(), 0},
        {limits::signaling_NaN(), 0},
        {-0.0f, 0},
        {limits::denorm_min(), 0},
        {-limits::denorm_min(), 0},
        {0.99999994f, 0},
        {-0.99999994f, 0},
        {1.0f, 1},
        {16777216.0f, 16777216},
    };
    for (const auto& c : cases) EXPECT_EQ(toPixel(c.value), c.pixel) << c.value;
}

// Floats spread over every sign, exponent and mantissa: the pixel is the
// value truncated while it lies within the limit and the limit beyond it,
// and a position plus a size still fits in an int (the sanitizer build
// checks every conversion).
TEST(Pixel, EveryKindOfFloatIsDefined) {
    const double limit = PIXEL_LIMIT;
    for (std::uint64_t i = 0; i < 65536; ++i) {
        const auto bits = static_cast<std::uint32_t>(i * 65537u);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        const int pixel = toPixel(value);
        ASSERT_LE(std::llabs(2LL * pixel), std::numeric_limits<int>::max()) << value;
        if (std::isnan(value)) {
            ASSERT_EQ(pixel, 0) << std::hex << bits;
        } else if (std::fabs(static_cast<double>(value)) < limit) {
            ASSERT_EQ(pixel, std::trunc(static_cast<double>(value))) << value;
        } else {
            ASSERT_EQ(pixel, value > 0 ? PIXEL_LIMIT : -PIXEL_LIMIT) << value;
        }
    }
}

}  // namespace
