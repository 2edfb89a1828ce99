#pragma once
// The world's one vector and one colour. Entities, builders and handlers use these; the script
// value classes (api/value_classes.h, api/vector_class.h) keep their own fixed layouts and are
// converted at the script edge.

#include <cstdint>

struct CVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    CVector3() = default;
    CVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    // x, y, z from three floats in a row (a report's fields).
    explicit CVector3(const float* xyz) : x(xyz[0]), y(xyz[1]), z(xyz[2]) {}

    float Length() const;
    bool IsZero() const;  // every component within 1e-6 of zero
    CVector3 operator*(float scalar) const { return CVector3(x * scalar, y * scalar, z * scalar); }
    CVector3 operator/(float scalar) const;  // multiplies by the reciprocal
    // Every component within 1e-6 of the other's.
    bool operator==(const CVector3& other) const;
    bool operator!=(const CVector3& other) const { return !(*this == other); }
    // Every component strictly greater.
    bool operator>(const CVector3& other) const;
};

// b - a, per component.
CVector3 VectorDifference(const CVector3& a, const CVector3& b);
float VectorDistance(const CVector3& a, const CVector3& b);

// Red, green, blue, alpha as the natives take them (any int); the builders send the low 8 bits.
struct CRgba {
    int32_t r = 255, g = 255, b = 255, a = 255;
};
