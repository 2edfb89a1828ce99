/*
 * Vector arithmetic in floats, with distance built from difference and length.
 */
#include "world/world_values.h"

#include <cmath>

float CVector3::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

bool CVector3::IsZero() const {
    return std::fabs(x) <= 1e-6f && std::fabs(y) <= 1e-6f && std::fabs(z) <= 1e-6f;
}

CVector3 CVector3::operator/(float scalar) const {
    // A zero scalar makes the reciprocal infinite, and a zero component then becomes NaN.
    float reciprocal = 1.0f / scalar;
    return CVector3(x * reciprocal, y * reciprocal, z * reciprocal);
}

// Not transitive: 0 equals 0.8e-6 and that equals 1.6e-6, yet 0 differs from 1.6e-6. A NaN
// component equals nothing.
bool CVector3::operator==(const CVector3& other) const {
    return std::fabs(x - other.x) <= 1e-6f && std::fabs(y - other.y) <= 1e-6f && std::fabs(z - other.z) <= 1e-6f;
}

bool CVector3::operator>(const CVector3& other) const {
    return x > other.x && y > other.y && z > other.z;
}

CVector3 VectorDifference(const CVector3& a, const CVector3& b) {
    return CVector3(b.x - a.x, b.y - a.y, b.z - a.z);
}

float VectorDistance(const CVector3& a, const CVector3& b) {
    return VectorDifference(a, b).Length();
}
