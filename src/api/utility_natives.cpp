/*
 * Answers script calls that need only their arguments, the clock, a name lookup or the live
 * vehicle table, and keeps no state of its own between calls. A native reads its arguments from
 * the Squirrel stack, computes, and pushes one result. Index 1 holds the call's environment, so
 * the first argument is at index 2 and ScriptArgCount leaves index 1 out. Bad input mostly gives
 * false or a neutral value; the distance functions raise a script error for a value of the wrong
 * class. kUtilityNatives ties script names to the functions, and g_utilityNatives hands that table
 * to the registry.
 */
#include "api/utility_natives.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/value_classes.h"
#include "api/vector_class.h"
#include "api/vehicle_class.h"
#include "core/containers.h"
#include "core/names.h"
#include "platform/clock.h"
#include "world/vehicle_pool.h"

namespace {

// The longest polygon text read by InPoly's string form.
constexpr size_t MAX_POLYGON_TEXT = 511;

// Gives empty text for a value that is not a string, so callers test for empty instead of checking
// the type first. The copy is made from a C pointer, so text with a zero byte inside ends there.
std::string StringArg(HSQUIRRELVM vm, SQInteger index) {
    const SQChar* text = nullptr;
    if (sq_gettype(vm, index) == OT_STRING) sq_getstring(vm, index, &text);
    return text ? text : "";
}

// Returns 1 so that a native can end with this call: it tells Squirrel that the value on top of
// the stack is the result.
SQInteger PushFloat(HSQUIRRELVM vm, double value) {
    sq_pushfloat(vm, static_cast<SQFloat>(value));
    return 1;
}

SQInteger NativeIsNum(HSQUIRRELVM vm) {
    const std::string text = StringArg(vm, 2);
    // Empty text is answered as false here and never reaches IsNumericText.
    return ReturnBool(vm, !text.empty() && IsNumericText(text.c_str()));
}

SQInteger NativeIsIn(HSQUIRRELVM vm) {
    const std::string text = StringArg(vm, 2);
    const std::string part = StringArg(vm, 3);
    return ReturnBool(vm, !text.empty() && !part.empty() && ContainsNoCase(text.c_str(), part.c_str()));
}

SQInteger NativeNumTok(HSQUIRRELVM vm) {
    const std::string text = StringArg(vm, 2);
    const std::string separator = StringArg(vm, 3);
    if (text.empty() || separator.empty()) return ReturnBool(vm, false);
    // Only the first character of the separator is used, so "; " splits as ";" does; NativeGetTok
    // refuses a separator longer than one character instead.
    sq_pushinteger(vm, CountTokens(text.c_str(), separator[0]));
    return 1;
}

// GetTok(text, separator, n[, m]): tokens n to m (or n alone), split as strtok splits.
SQInteger NativeGetTok(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args < 3 || sq_gettype(vm, 2) != OT_STRING || sq_gettype(vm, 3) != OT_STRING || sq_gettype(vm, 4) != OT_INTEGER)
        return ReturnBool(vm, false);
    const std::string text = StringArg(vm, 2);
    const std::string separator = StringArg(vm, 3);
    if (text.empty() || separator.size() != 1) return ReturnBool(vm, false);
    const int64_t first = ReadIntArg(vm, 4);
    int64_t last = first;
    if (args == 4 && sq_gettype(vm, 5) == OT_INTEGER) last = ReadIntArg(vm, 5);
    if (first < 1 || last < 1 || first > last) return ReturnBool(vm, false);

    const char sep = separator[0];
    std::string result;
    int64_t index = 0;
    size_t pos = 0;
    // index counts the tokens met so far, and the scan stops at token last. For tokens 2 to 3 of
    // "a,,b,c" split at ",", a makes index 1 and is dropped, the two commas are skipped as one
    // break, b makes 2 and is stored, and c makes 3 and is joined with one separator: "b,c".
    while (pos < text.size() && index < last) {
        while (pos < text.size() && text[pos] == sep) ++pos;
        if (pos >= text.size()) break;
        size_t end = text.find(sep, pos);
        if (end == std::string::npos) end = text.size();
        // A token that begins with a line feed ends the scan.
        if (text[pos] == '\n') break;
        ++index;
        if (index >= first) {
            if (index > first) result += sep;
            result.append(text, pos, end - pos);
        }
        pos = end;
    }
    // Too few tokens to reach first gives null, while bad arguments gave false above. Running out
    // between first and last is accepted: tokens 2 to 9 of "a b" give "b".
    if (index < first || result.empty()) {
        sq_pushnull(vm);
        return 1;
    }
    sq_pushstring(vm, result.c_str(), static_cast<SQInteger>(result.size()));
    return 1;
}

SQInteger NativeGetDistance(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args == 2) {
        float a[3];
        float b[3];
        const int gotA = ReadVectorArg(vm, 2, a);
        const int gotB = ReadVectorArg(vm, 3, b);
        // ReadVectorArg gives -1 for null too, so a null argument raises the error here, while
        // NativeGetDistance2D answers false for it.
        if (gotA < 0 || gotB < 0) return RaiseScriptError(vm, "invalid instance type");
        if (gotA == 0 || gotB == 0) return ReturnBool(vm, false);
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        return PushFloat(vm, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    if (args == 6) {
        float v[6];
        for (int i = 0; i < 6; ++i) v[i] = static_cast<float>(ReadFloatArg(vm, 2 + i));
        // The six numbers come in pairs per axis (x1, x2, y1, y2, z1, z2), not point by point: 0,
        // 3, 0, 4, 0, 0 gives the differences 3, 4 and 0 and a distance of 5.
        const float dx = v[1] - v[0], dy = v[3] - v[2], dz = v[5] - v[4];
        return PushFloat(vm, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    RecordArgCountError(vm, "GetDistance");
    return ReturnBool(vm, false);
}

// 1 with the point, 0 for null or an instance without data, -1 for any other value.
int ReadVector2D(HSQUIRRELVM vm, SQInteger index, Vector2D& out) {
    if (sq_gettype(vm, index) == OT_NULL) return 0;
    bool found = false;
    // The pointer is null both for a wrong type and for a Vector2D without a record; found tells
    // them apart, because the callers raise an error only for the first.
    const Vector2D* v = static_cast<const Vector2D*>(GetTaggedInstance(vm, index, Vector2DTypeTag(), &found));
    if (!found) return -1;
    if (!v) return 0;
    out = *v;
    return 1;
}

SQInteger NativeGetDistance2D(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args == 2) {
        Vector2D a{}, b{};
        const int gotA = ReadVector2D(vm, 2, a);
        const int gotB = ReadVector2D(vm, 3, b);
        if (gotA < 0 || gotB < 0) return RaiseScriptError(vm, COLOUR_ARG_ERROR);
        if (gotA == 0 || gotB == 0) return ReturnBool(vm, false);
        const float dx = b.x - a.x, dy = b.y - a.y;
        return PushFloat(vm, std::sqrt(dx * dx + dy * dy));
    }
    if (args == 4) {
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(ReadFloatArg(vm, 2 + i));
        // Paired per axis as in NativeGetDistance: 1, 4, 2, 6 means the points (1, 2) and (4, 6),
        // 5 apart.
        const float dx = v[1] - v[0], dy = v[3] - v[2];
        return PushFloat(vm, std::sqrt(dx * dx + dy * dy));
    }
    RecordArgCountError(vm, "GetDistance2D");
    return ReturnBool(vm, false);
}

// InPoly(x, y, vertices...), InPoly(x, y, "x1,y1,x2,y2,..."), InPoly(x, y, [x1, y1, ...]).
// The polygon may have any number of vertices: the store grows with it.
SQInteger NativeInPoly(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    std::vector<SPolygonVertex> polygon;
    if (args == 3) {
        const SQObjectType type = sq_gettype(vm, 4);
        if (type == OT_STRING) {
            std::string text = StringArg(vm, 4);
            if (text.size() > MAX_POLYGON_TEXT) text.resize(MAX_POLYGON_TEXT);
            std::vector<float> numbers;
            size_t pos = 0;
            while (pos < text.size()) {
                while (pos < text.size() && text[pos] == ',') ++pos;
                if (pos >= text.size()) break;
                size_t end = text.find(',', pos);
                if (end == std::string::npos) end = text.size();
                // atof reads a field without a leading number as 0. Empty fields were skipped
                // above, so "1,,2" gives 1 and 2, not 1, 0 and 2.
                numbers.push_back(static_cast<float>(std::atof(text.substr(pos, end - pos).c_str())));
                pos = end;
            }
            // Six numbers make three vertices, the fewest that enclose an area. An odd last number
            // has no partner and is dropped by the loop below, so 7 numbers still make 3 vertices.
            if (numbers.size() < 6) return ReturnBool(vm, false);
            for (size_t i = 0; i + 1 < numbers.size(); i += 2) polygon.push_back({numbers[i], numbers[i + 1]});
        } else if (type == OT_ARRAY) {
            SquirrelObject array(vm, 4);
            const SQInteger size = array.Len();
            for (SQInteger i = 0; i + 1 < size; i += 2) polygon.push_back({array.GetFloat(i), array.GetFloat(i + 1)});
            if (polygon.size() < 3) return ReturnBool(vm, false);
        } else {
            return ReturnBool(vm, false);
        }
    } else if (args >= 8 && args % 2 == 0) {
        // x is at index 2 and y at 3, so vertices start at 4 and the last argument is at args + 1.
        // With 8 arguments i takes 4, 6 and 8, which is three vertices; the even count ensures
        // that no x lacks its y.
        for (SQInteger i = 4; i + 1 <= args + 1; i += 2)
            polygon.push_back({static_cast<float>(ReadFloatArg(vm, i)), static_cast<float>(ReadFloatArg(vm, i + 1))});
    } else {
        RecordArgCountError(vm, "InPoly");
        return ReturnBool(vm, false);
    }
    const float x = static_cast<float>(ReadFloatArg(vm, 2));
    const float y = static_cast<float>(ReadFloatArg(vm, 3));
    return ReturnBool(vm, PointInPolygon(x, y, polygon.data(), polygon.size()));
}

SQInteger NativeGetDistrictName(HSQUIRRELVM vm) {
    sq_pushstring(vm, DistrictName(static_cast<float>(ReadFloatArg(vm, 2)), static_cast<float>(ReadFloatArg(vm, 3))),
                  -1);
    return 1;
}

SQInteger NativeGetTime(HSQUIRRELVM vm) {
    // A call with arguments gets 0 rather than an error.
    const int32_t seconds = ScriptArgCount(vm) == 0 ? static_cast<int32_t>(std::time(nullptr)) : 0;
    sq_pushinteger(vm, seconds);
    return 1;
}

SQInteger NativeGetFullTime(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64];
    // asctime_r ends its text with a line feed, which the script receives as part of the string.
    // The _r forms write into the locals passed here instead of storage shared with other callers.
    if (!localtime_r(&now, &local) || !asctime_r(&local, text)) return ReturnBool(vm, false);
    sq_pushstring(vm, text, -1);
    return 1;
}

// The result turns negative once the low 32 bits of the clock pass 2147483647, and it repeats
// after 4294967296 ms, about 49.7 days.
SQInteger NativeGetTickCount(HSQUIRRELVM vm) {
    // The server's millisecond clock, cut to 32 bits as scripts have always seen it.
    const int32_t ms = ScriptArgCount(vm) == 0 ? static_cast<int32_t>(static_cast<uint32_t>(qf::GetTimeMs())) : 0;
    sq_pushinteger(vm, ms);
    return 1;
}

SQInteger NativeRandomString(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 2) return ReturnBool(vm, false);
    // Both limits are cut to a byte before they are tested: RandomString(5, 260) has a maximum of
    // 4 and gives false. Limits that pass lie between 2 and 255, with the minimum below the
    // maximum.
    const int minimum = static_cast<uint8_t>(ReadIntArg(vm, 2));
    const int maximum = static_cast<uint8_t>(ReadIntArg(vm, 3));
    if (minimum <= 1 || maximum <= minimum) return ReturnBool(vm, false);
    const std::string text = GenerateRandomText(minimum, maximum);
    sq_pushstring(vm, text.c_str(), static_cast<SQInteger>(text.size()));
    return 1;
}

// The model of the vehicle a Vehicle instance or a user pointer names; 0 for anything else. A
// user pointer is only compared with the live vehicles' addresses, never followed.
int VehicleModelOfArg(HSQUIRRELVM vm, SQInteger index) {
    const SQObjectType type = sq_gettype(vm, index);
    if (type == OT_INSTANCE) {
        EntityRef ref;
        // ref is used only after a positive result. The lookup by ID can still find no vehicle,
        // which also counts as model 0.
        if (FetchEntityArg(vm, index, g_vehicleClassInfo, ref) <= 0) return 0;
        const CVehiclePool* v = LookupVehicle(ref.id);
        return v ? v->m_model : 0;
    }
    if (type != OT_USERPOINTER) return 0;
    SQUserPointer p = nullptr;
    sq_getuserpointer(vm, index, &p);
    int model = 0;
    VehicleTable.ForEach([&](const CVehiclePool* v) {
        if (static_cast<const void*>(v) != p) return true;
        model = v->m_model;
        return false;
    });
    return model;
}

SQInteger NativeGetVehicleName(HSQUIRRELVM vm) {
    int model = 0;
    // With any other argument count model stays 0, and the script still gets a string, the one for
    // model 0. An integer keeps its low 8 bits, so 406 asks for model 150.
    if (ScriptArgCount(vm) == 1) {
        if (sq_gettype(vm, 2) == OT_INTEGER)
            model = static_cast<uint8_t>(ReadIntArg(vm, 2));
        else
            model = VehicleModelOfArg(vm, 2);
    }
    char name[64];
    CopyStringBounded(name, VehicleModelName(model), sizeof(name));
    sq_pushstring(vm, name, -1);
    return 1;
}

SQInteger NativeGetVehicleIDFromName(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    int model = 0;
    if (sq_gettype(vm, 2) == OT_STRING) {
        std::string lower = StringArg(vm, 2);
        // tolower is undefined for a negative char, so the byte is made unsigned first; text
        // outside ASCII would otherwise break the call.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        model = VehicleModelFromName(lower.c_str());
    }
    // The cut to an unsigned 16-bit number means that scripts never see a negative ID: a lookup
    // result of -1 would arrive as 65535.
    sq_pushinteger(vm, static_cast<uint16_t>(model));
    return 1;
}

SQInteger NativeGetWeaponName(HSQUIRRELVM vm) {
    // The ID is cut to a signed byte, so 255 asks for weapon -1 and 256 for weapon 0.
    sq_pushstring(vm, WeaponName(static_cast<int8_t>(ReadIntArg(vm, 2))), -1);
    return 1;
}

SQInteger NativeGetWeaponIDFromName(HSQUIRRELVM vm) {
    sq_pushinteger(vm, WeaponIdFromName(StringArg(vm, 2).c_str()));
    return 1;
}

SQInteger NativeGetBodyPartName(HSQUIRRELVM vm) {
    sq_pushstring(vm, BodyPartName(static_cast<uint8_t>(ReadIntArg(vm, 2))), -1);
    return 1;
}

// Functions in rows with a count of 0 and an empty mask check ScriptArgCount themselves. Those in
// rows with a count read their arguments without counting them, so a change to such a row's count
// or mask must be matched in its function.
const ScriptNativeDecl kUtilityNatives[] = {
    {"IsNum", NativeIsNum, 1, "s"},
    {"IsIn", NativeIsIn, 2, "ss"},
    {"NumTok", NativeNumTok, 2, "ss"},
    {"GetTok", NativeGetTok, 0, ""},
    {"GetDistance", NativeGetDistance, 0, ""},
    {"GetDistance2D", NativeGetDistance2D, 0, ""},
    {"InPoly", NativeInPoly, 0, ""},
    {"GetDistrictName", NativeGetDistrictName, 2, "ff"},
    {"GetTime", NativeGetTime, 0, ""},
    {"GetFullTime", NativeGetFullTime, 0, ""},
    {"GetTickCount", NativeGetTickCount, 0, ""},
    {"RandomString", NativeRandomString, 0, ""},
    {"GetVehicleName", NativeGetVehicleName, 0, ""},
    {"GetVehicleIDFromName", NativeGetVehicleIDFromName, 0, ""},
    {"GetWeaponName", NativeGetWeaponName, 1, "i"},
    {"GetWeaponIDFromName", NativeGetWeaponIDFromName, 1, "s"},
    {"GetBodyPartName", NativeGetBodyPartName, 1, "i"},
};

}  // namespace

// The row count is computed from the array, so a new row needs no second edit. The extern
// declaration in the header keeps this const object visible to other source files.
const ScriptNativeGroup g_utilityNatives = {kUtilityNatives, sizeof(kUtilityNatives) / sizeof(kUtilityNatives[0])};
