#include "api/value_classes.h"

#include <cmath>

Colour MakeColour(int64_t r, int64_t g, int64_t b) {
    return Colour{static_cast<int32_t>(r & 0xFF), static_cast<int32_t>(g & 0xFF), static_cast<int32_t>(b & 0xFF), 255};
}

VectorScreen MakeVectorScreen(int64_t x, int64_t y) {
    return VectorScreen{static_cast<int16_t>(static_cast<uint16_t>(x & 0xFFFF)),
                        static_cast<int16_t>(static_cast<uint16_t>(y & 0xFFFF)), 0};
}

Vector2D MakeVector2D(double x, double y) {
    return Vector2D{static_cast<float>(x), static_cast<float>(y)};
}

int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}
