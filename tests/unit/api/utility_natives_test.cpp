// The utility natives and the Vector class's constructor as scripts see them in a real VM.
#include <gtest/gtest.h>

#include "api/native_registry.h"
#include "api/script_api.h"
#include "script/binding.h"
#include "script_vm_fixture.h"

namespace {

using Case = SSnippetCase;

// Adds nothing but a suite name of its own. Each test gets a new fixture and with it a new VM, so
// globals do not pass from one test to the next.
class UtilityNativesTest : public NativesVMTest {
protected:
};

// The square (0, 0)-(10, 10) as a polygon of 300 vertices, 75 along each side, as a flat array.
const char* const POLYGON =
    "local a = []; for (local i = 0; i < 75; ++i) { local d = i * 10.0 / 75; a.extend([d, 0.0]); }"
    " for (local i = 0; i < 75; ++i) { local d = i * 10.0 / 75; a.extend([10.0, d]); }"
    " for (local i = 0; i < 75; ++i) { local d = i * 10.0 / 75; a.extend([10.0 - d, 10.0]); }"
    " for (local i = 0; i < 75; ++i) { local d = i * 10.0 / 75; a.extend([0.0, 10.0 - d]); } ";

}  // namespace

TEST_F(UtilityNativesTest, TextAndTokens) {
    // Empty tokens are skipped: "x,y,,z" has 3, and tokens 2 to 3 of "x y  z" are joined as "y z"
    // with a single separator. A last index beyond the end is cut to the last token, so 9 acts
    // like 3. A first index beyond the end gives null, while misuse gives false: index 0, a float
    // index, a reversed range or a separator of two characters. IsIn ignores letter case, and an
    // empty text on either side gives false.
    const Case cases[] = {
        {"return IsNum(\"\")", true, "false", nullptr},
        {"return IsNum(\"-\")", true, "false", nullptr},
        {"return IsNum(\"-12\")", true, "true", nullptr},
        {"return IsNum(\"1a\")", true, "false", nullptr},
        {"return IsIn(\"Hello World\", \"LO w\")", true, "true", nullptr},
        {"return IsIn(\"\", \"a\")", true, "false", nullptr},
        {"return IsIn(\"abc\", \"\")", true, "false", nullptr},
        {"return NumTok(\"x,y,,z\", \",\")", true, "3", nullptr},
        {"return NumTok(\",a,\", \",\")", true, "1", nullptr},
        {"return NumTok(\"\", \",\")", true, "false", nullptr},
        {"return GetTok(\"x y  z\", \" \", 2, 3)", true, "y z", nullptr},
        {"return GetTok(\"x y  z\", \" \", 2)", true, "y", nullptr},
        {"return GetTok(\"x y  z\", \" \", 2, 9)", true, "y z", nullptr},
        {"return GetTok(\"x y\", \" \", 3)", true, "null", nullptr},
        {"return GetTok(\"x y\", \", \", 1)", true, "false", nullptr},
        {"return GetTok(\"x y\", \" \", 1.0)", true, "false", nullptr},
        {"return GetTok(\"x y\", \" \", 2, 1)", true, "false", nullptr},
        {"return GetTok(\"x y\", \" \", 0)", true, "false", nullptr},
        {"return GetTok(\"a b\\nc d\", \" \", 1, 4)", true, "a b\nc d", nullptr},
        {"return GetTok(\"a \\nb c\", \" \", 1, 3)", true, "a", nullptr},  // a token starting with a line feed ends it
        {"return GetTok(\"\", \" \", 1)", true, "false", nullptr},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(UtilityNativesTest, DistancesAndPolygons) {
    // These strings must stay alive until RunCases returns, because the cases hold pointers into
    // them.
    const std::string poly = POLYGON;
    const std::string inArray = poly + "return a.len() + \" \" + InPoly(5, 5, a) + \" \" + InPoly(11, 5, a)";
    // Passes the polygon as separate arguments: acall takes "this" first, then the point, then the
    // 600 coordinates. The answers must match those of the array form above.
    const std::string inArgs = poly +
                               "local b = [this, 5, 5]; b.extend(a); local c = [this, 11, 5]; c.extend(a);"
                               " return InPoly.acall(b) + \" \" + InPoly.acall(c)";
    // Plain coordinates come in pairs per axis, both x first: (0, 3, 0, 4, 0, 0) has differences
    // 3, 4 and 0, so the distance is 5. A wrong number of arguments gives false and sets the VM's
    // last error, while a wrong type raises a script error, except null in GetDistance2D. InPoly
    // needs at least three vertices, so four coordinates are too few, and seven fail because the
    // last x has no y.
    const Case cases[] = {
        {"return GetDistance(0, 3, 0, 4, 0, 0)", true, "5", nullptr},
        {"return GetDistance(Vector(0, 0, 0), Vector(3, 4, 0))", true, "5", nullptr},
        {"return GetDistance(Vector(0, 0, 0), 5)", false, "invalid instance type", nullptr},
        {"return GetDistance(1, 2, 3)", true, "false", "Error in 'GetDistance()' - Invalid number of arguments"},
        {"return GetDistance2D(1, 4, 1, 5)", true, "5", nullptr},
        {"return GetDistance2D(Vector2D(0, 0), Vector2D(3, 4))", true, "5", nullptr},
        {"return GetDistance2D(Vector2D(0, 0), null)", true, "false", nullptr},
        {"return GetDistance2D(Vector2D(0, 0), 5)", false, "GetInstance: Invalid argument type", nullptr},
        {"return GetDistance2D(1)", true, "false", "Error in 'GetDistance2D()' - Invalid number of arguments"},
        {"return InPoly(1, 1, \"0,0,0,4,4,4,4,0\")", true, "true", nullptr},
        {"return InPoly(1, 1, \"0,0,4,0\")", true, "false", nullptr},
        {"return InPoly(1, 1, 0, 0, 0, 4, 4, 4, 4, 0)", true, "true", nullptr},
        // The (smaller x, larger x] rule: the right edge is inside, the left edge outside.
        {"return InPoly(4, 2, 0, 0, 0, 4, 4, 4, 4, 0)", true, "true", nullptr},
        {"return InPoly(0, 2, 0, 0, 0, 4, 4, 4, 4, 0)", true, "false", nullptr},
        {"return InPoly(1, 1, [0, 0, 4, 0])", true, "false", nullptr},
        {"return InPoly(1, 1, 5)", true, "false", nullptr},
        {"return InPoly(1, 1, 0, 0, 0)", true, "false", "Error in 'InPoly()' - Invalid number of arguments"},
        {"return InPoly(1, 1, 0, 0, 0, 4, 4, 4, 4)", true, "false",
         "Error in 'InPoly()' - Invalid number of arguments"},
        {inArray.c_str(), true, "600 true false", nullptr},
        {inArgs.c_str(), true, "true false", nullptr},
        {"return GetDistrictName(5000.0, 5000.0)", true, "Liberty City", nullptr},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(UtilityNativesTest, ClockRandomAndNames) {
    // Time and random values cannot be compared exactly, so those snippets test bounds and return
    // true or false. RandomString's upper bound is exclusive: (2, 3) must give length 2, tried 200
    // times so that a stray 3 would show, and (5, 5) is an empty range and gives false. IDs are
    // cut to their low 8 bits, so 346 names the same vehicle as 90, and 262 the same body part as
    // 6. The value for an unknown name differs: 0 for vehicles, 255 for weapons.
    const Case cases[] = {
        {"return GetTime() > 1600000000", true, "true", nullptr},
        {"return GetTime(1)", true, "0", nullptr},
        {"local t = GetFullTime(); return t.len() + \" \" + (t[t.len() - 1] == '\\n')", true, "25 true", nullptr},
        {"return GetFullTime(1)", true, "false", nullptr},
        {"return GetTickCount(1)", true, "0", nullptr},
        {"local a = GetTickCount(); local b = GetTickCount(); return b >= a", true, "true", nullptr},
        {"for (local i = 0; i < 200; ++i) if (RandomString(2, 3).len() != 2) return false; return true", true, "true",
         nullptr},
        {"local s = RandomString(5, 9); return s.len() >= 5 && s.len() <= 8 && s.find(\"0\") == null", true, "true",
         nullptr},
        {"return RandomString(1, 5)", true, "false", nullptr},
        {"return RandomString(5, 5)", true, "false", nullptr},
        {"return RandomString(5)", true, "false", nullptr},
        {"return GetVehicleName(90)", true, "Landstalker", nullptr},
        {"return GetVehicleName(346)", true, "Landstalker", nullptr},  // the low 8 bits
        {"return GetVehicleName(89)", true, "Unknown", nullptr},
        {"return GetVehicleName(\"90\")", true, "Unknown", nullptr},
        {"return GetVehicleName()", true, "Unknown", nullptr},
        {"return GetVehicleName(90, 1)", true, "Unknown", nullptr},
        {"return GetVehicleIDFromName(\"LANDSTALKER\")", true, "90", nullptr},
        {"return GetVehicleIDFromName(\"nothing like it\")", true, "0", nullptr},
        {"return GetVehicleIDFromName(5)", true, "0", nullptr},
        {"return GetVehicleIDFromName()", true, "false", nullptr},
        {"return GetBodyPartName(6)", true, "Head", nullptr},
        {"return GetBodyPartName(262)", true, "Head", nullptr},
        {"return GetBodyPartName(1)", true, "Unknown", nullptr},
        {"return GetWeaponIDFromName(\"zzz\")", true, "255", nullptr},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(UtilityNativesTest, VectorKeysAndRepeatedConstructor) {
    // The loop's last round passes i = 99999, so that value in v.x shows that a repeated
    // constructor call really rewrites the vector. Without arguments it resets the old values to
    // 0, and with another Vector it copies that one's values. Members are reached by name, so the
    // index 0 raises a type error.
    const Case cases[] = {
        {"local v = Vector(1, 2, 3); return v[0]", false, "wrong argument type, expected 'string' got '0'", nullptr},
        // A second constructor call refills the same floats (under AddressSanitizer: no leak).
        {"local v = Vector(); for (local i = 0; i < 100000; ++i) v.constructor(i, 2, 3); return v.x + \" \" + v.z",
         true, "99999 3", nullptr},
        {"local v = Vector(1, 2, 3); v.constructor(); return v.x + \" \" + v.y", true, "0 0", nullptr},
        {"local v = Vector(1, 2, 3); v.constructor(Vector(7, 8, 9)); return v.y", true, "8", nullptr},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}
