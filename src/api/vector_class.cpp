/*
 * Gives scripts a vector type whose instances each own an array of three floats. Methods that need
 * the floats get them through Self and Operand, which raise the script error themselves; on null
 * the method must return the error value at once. Arithmetic leaves its operands alone and pushes
 * a new instance through PushVectorInstance. That function and VectorConstructor are the two
 * places that allocate, and both pair the array with ReleaseVectorData. Native code reads a vector
 * argument with ReadVectorArg, which copies the floats out.
 */
#include "api/vector_class.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "api/entity_class.h"
#include "api/native_args.h"

namespace {

constexpr const char* NOT_AN_INSTANCE = "'self' is not an instance of Vector";
// Components within this distance compare equal; a component at most this far from 0 is zero.
constexpr float VECTOR_EPSILON = 1e-6f;

SQInteger ReleaseVectorData(SQUserPointer p, SQInteger) {
    // The array form of delete matches the new float[3] in VectorConstructor and
    // PushVectorInstance.
    delete[] static_cast<float*>(p);
    return 1;
}

// 1: a Vector with data; 0: a Vector without; -1: anything else.
int ReadVector(HSQUIRRELVM vm, SQInteger index, float*& out) {
    out = nullptr;
    if (sq_gettype(vm, index) != OT_INSTANCE) return -1;
    SQUserPointer up = nullptr;
    // The type tag makes an instance of an unrelated class fail here, so its user pointer is never
    // read as floats.
    if (SQ_FAILED(sq_getinstanceup(vm, index, &up, VectorTypeTag()))) return -1;
    out = static_cast<float*>(up);
    return out ? 1 : 0;
}

// The data of `self`, or the raised error in `error`.
float* Self(HSQUIRRELVM vm, SQInteger& error) {
    float* self = nullptr;
    const int got = ReadVector(vm, 1, self);
    // error is written only when null is returned, so callers read it only in that case. A wrong
    // type and a Vector without data raise different messages.
    if (got < 0) error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) error = RaiseScriptError(vm, NOT_AN_INSTANCE);
    return got > 0 ? self : nullptr;
}

// The Vector operand at index 2, or the raised error in `error`.
float* Operand(HSQUIRRELVM vm, SQInteger& error) {
    float* other = nullptr;
    const int got = ReadVector(vm, 2, other);
    if (got < 0) error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) error = RaiseScriptError(vm, NOT_AN_INSTANCE);
    return got > 0 ? other : nullptr;
}

SQInteger PushNew(HSQUIRRELVM vm, float x, float y, float z) {
    PushVectorInstance(vm, x, y, z);
    return 1;
}

SQInteger VectorTypeOf(HSQUIRRELVM vm) {
    sq_pushstring(vm, "Vector", -1);
    return 1;
}

SQInteger VectorConstructor(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    float values[3] = {0.0f, 0.0f, 0.0f};
    if (args == 1) {
        if (sq_gettype(vm, 2) == OT_INSTANCE) {
            float* source = nullptr;
            const int got = ReadVector(vm, 2, source);
            if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
            if (got == 0) return RaiseScriptError(vm, "Vector3() invalid instance type");
            // Copying the values gives the new instance its own floats, so later changes to the
            // source do not show in it.
            std::memcpy(values, source, sizeof(values));
        }
    } else if (args == 3) {
        for (int i = 0; i < 3; ++i) values[i] = static_cast<float>(ReadFloatArg(vm, 2 + i));
    } else if (args != 0) {
        return RaiseScriptError(vm, "Vector3() wrong parameters");
    }
    // A second constructor call on a live instance refills its floats; a new array would leak
    // the old one, which the release hook no longer reaches.
    SQUserPointer current = nullptr;
    if (SQ_SUCCEEDED(sq_getinstanceup(vm, 1, &current, nullptr)) && current) {
        std::memcpy(current, values, sizeof(values));
        return 0;
    }
    float* data = new float[3]{values[0], values[1], values[2]};
    // The array has no owner until this call succeeds, hence the delete[] on failure. From the
    // hook onwards the instance frees it.
    if (SQ_FAILED(sq_setinstanceup(vm, 1, data))) {
        delete[] data;
        return RaiseScriptError(vm, "Vector3() wrong parameters");
    }
    sq_setreleasehook(vm, 1, ReleaseVectorData);
    return 0;
}

SQInteger VectorGet(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    if (sq_gettype(vm, 2) != OT_STRING) return RaiseScriptError(vm, NotStringText(vm, 2).c_str());
    const SQChar* key = nullptr;
    sq_getstring(vm, 2, &key);
    // The key must be exactly one letter, and its distance from 'x' is the array index: 'z' - 'x'
    // is 2. Numeric keys pass the method's type mask but were refused above, although VectorSet
    // accepts them.
    if (key && key[0] >= 'x' && key[0] <= 'z' && key[1] == '\0') {
        sq_pushfloat(vm, self[key[0] - 'x']);
        return 1;
    }
    char text[160];
    // The key is cut to 100 characters so that the rest of the message still fits in the buffer.
    std::snprintf(text, sizeof(text), "'%.100s' is not a member of Vector", key ? key : "");
    return RaiseScriptError(vm, text);
}

SQInteger VectorSet(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    int component = -1;
    const SQObjectType keyType = sq_gettype(vm, 2);
    if (keyType == OT_STRING) {
        // Only the first character counts: "xray" sets x.
        const SQChar* key = nullptr;
        sq_getstring(vm, 2, &key);
        // An empty key starts with the zero byte, fails this range test and ends in the error
        // below.
        if (key && key[0] >= 'x' && key[0] <= 'z') component = key[0] - 'x';
    } else if (keyType == OT_INTEGER || keyType == OT_FLOAT) {
        const int64_t index = ReadIntArg(vm, 2);
        // Index 2 sets z, while 3 or -1 leaves component at -1 and raises the error. The test is
        // made on the 64-bit value, before the cast, so 4294967296 cannot turn into 0.
        if (index >= 0 && index <= 2) component = static_cast<int>(index);
    }
    if (component < 0) return RaiseScriptError(vm, "invalid key for Vector");
    self[component] = static_cast<float>(ReadFloatArg(vm, 3));
    // Pushes the stored float, so the script sees the value after narrowing to single precision.
    sq_pushfloat(vm, self[component]);
    return 1;
}

SQInteger VectorToString(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    char text[160];
    // Components 1, 2.5 and -3 give "1.00 2.50 -3.00". The longest finite float takes 43
    // characters in this format, so three of them with two spaces need 131 and fit.
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", static_cast<double>(self[0]), static_cast<double>(self[1]),
                  static_cast<double>(self[2]));
    sq_pushstring(vm, text, -1);
    return 1;
}

SQInteger VectorAdd(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    float* other = Operand(vm, error);
    if (!other) return error;
    return PushNew(vm, self[0] + other[0], self[1] + other[1], self[2] + other[2]);
}

SQInteger VectorSub(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    float* other = Operand(vm, error);
    if (!other) return error;
    return PushNew(vm, self[0] - other[0], self[1] - other[1], self[2] - other[2]);
}

SQInteger VectorMul(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    const float n = static_cast<float>(ReadFloatArg(vm, 2));
    return PushNew(vm, self[0] * n, self[1] * n, self[2] * n);
}

SQInteger VectorDiv(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    // One reciprocal in single precision; a divisor of 0 gives infinities, as scripts expect.
    const float reciprocal = 1.0f / static_cast<float>(ReadFloatArg(vm, 2));
    // Zero times infinity is NaN, so (0, 1, 0) divided by 0 gives NaN, infinity and NaN.
    return PushNew(vm, self[0] * reciprocal, self[1] * reciprocal, self[2] * reciprocal);
}

SQInteger VectorCompare(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    float* other = Operand(vm, error);
    if (!other) return error;
    bool equal = true;
    bool allGreater = true;
    for (int i = 0; i < 3; ++i) {
        // The tolerance is absolute. Near 1000 neighbouring floats are about 0.00006 apart, so
        // there only identical components count as equal.
        if (self[i] < other[i] - VECTOR_EPSILON || self[i] > other[i] + VECTOR_EPSILON) equal = false;
        if (!(self[i] > other[i])) allGreater = false;
    }
    sq_pushinteger(vm, equal ? 0 : (allGreater ? -1 : 1));
    return 1;
}

SQInteger VectorIsZero(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    // Each component is tested on its own, so (0.0000009, 0.0000009, 0) is zero although its
    // length is above the tolerance.
    const bool zero = std::fabs(self[0]) <= VECTOR_EPSILON && std::fabs(self[1]) <= VECTOR_EPSILON &&
                      std::fabs(self[2]) <= VECTOR_EPSILON;
    return ReturnBool(vm, zero);
}

SQInteger VectorLength(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    sq_pushfloat(vm, std::sqrt(self[0] * self[0] + self[1] * self[1] + self[2] * self[2]));
    return 1;
}

SQInteger VectorDistance(HSQUIRRELVM vm) {
    SQInteger error = 0;
    float* self = Self(vm, error);
    if (!self) return error;
    float* other = Operand(vm, error);
    if (!other) return error;
    const float dx = self[0] - other[0];
    const float dy = self[1] - other[1];
    const float dz = self[2] - other[2];
    // The same formula as the two-argument GetDistance, but an operand without data raises an
    // error here and gives false there.
    sq_pushfloat(vm, std::sqrt(dx * dx + dy * dy + dz * dz));
    return 1;
}

// The counts include self, so 1 means no arguments. The constructor's -1 asks for at least self,
// since it takes 0, 1 or 3 arguments and counts them itself. The row of nulls marks the end and
// must stay last, because the declaration below passes no row count.
const ScriptMethodDecl kVectorMethods[] = {
    {"_typeof", VectorTypeOf, 1, nullptr}, {"constructor", VectorConstructor, -1, ".n|xnn"},
    {"_set", VectorSet, 3, "xs|n"},        {"_get", VectorGet, 2, "xs|n"},
    {"_tostring", VectorToString, 1, "x"}, {"_add", VectorAdd, 2, "xx"},
    {"_sub", VectorSub, 2, "xx"},          {"_mul", VectorMul, 2, "xn"},
    {"_div", VectorDiv, 2, "xn"},          {"_cmp", VectorCompare, 2, "xx"},
    {"IsZero", VectorIsZero, 1, "x"},      {"Length", VectorLength, 1, "x"},
    {"Distance", VectorDistance, 2, "xx"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// PushVectorInstance creates instances under this same name, so the two must change together.
const ScriptClassDecl g_vectorClassDecl = {"Vector", nullptr, kVectorMethods};

// Returns ReadVector's codes: 1 with the floats copied, 0 for a Vector without data, -1 for
// anything else, null included. out is written only for 1, so callers must test the result before
// they read it.
int ReadVectorArg(HSQUIRRELVM vm, SQInteger index, float out[3]) {
    float* data = nullptr;
    const int got = ReadVector(vm, index, data);
    if (got > 0) std::memcpy(out, data, 3 * sizeof(float));
    return got;
}

void PushVectorInstance(HSQUIRRELVM vm, float x, float y, float z) {
    float* data = new float[3]{x, y, z};
    // On failure the array still belongs to this function and is freed here. Null is pushed in its
    // place so that callers such as PushNew, which report one result, have a value on the stack.
    if (!NewNativeInstance(vm, "Vector", data, ReleaseVectorData)) {
        delete[] data;
        sq_pushnull(vm);
    }
}
