/*
 * Checks the lookups that turn model, weapon, body part and map position into names or numbers and
 * back, and the small text, angle and polygon helpers. The functions get their whole input as
 * arguments, so there is no fixture and the tests can run in any order. The first part tries edge
 * cases from short tables inside the tests. The second part holds full copies of the vehicle
 * names, name prefixes and district rectangles and compares the code with them row by row. In the
 * rectangle table the order of rows counts as well as the values, because the first match wins.
 */
#include "core/names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Having a name and being valid are separate things: 124, 125, 140, 141 and 147 have names but are
// not valid vehicle models. Outside 90 to 150 the name is "Unknown", also for negative numbers.
TEST(Names, VehicleModels) {
    struct SCase {
        int model;
        bool valid;
        const char* name;
    };
    const SCase cases[] = {
        {89, false, "Unknown"},        {90, true, "Landstalker"},     {97, true, "Fire Truck"},
        {113, true, "Mr Whoopee"},     {123, true, "Barracks OL"},    {124, false, "Train"},
        {125, false, "Chopper"},       {126, true, "Dodo"},           {139, true, "Hoods"},
        {140, false, "Air Train"},     {141, false, "Dead Dodo"},     {142, true, "Speeder"},
        {146, true, "Yankee"},         {147, false, "Escape"},        {148, true, "Borgnine"},
        {150, true, "Ghost"},          {151, false, "Unknown"},       {-1, false, "Unknown"},
        {138, true, "Cartel Cruiser"}, {134, true, "Mafia Sentinel"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(IsValidVehicleModel(c.model), c.valid) << c.model;
        EXPECT_STREQ(VehicleModelName(c.model), c.name) << c.model;
    }
}

TEST(Names, VehicleModelFromName) {
    struct SCase {
        const char* text;
        int model;
    };
    // The text must begin with a known lower-case prefix; what follows the prefix is ignored. So
    // "columbian" is found through "columb", "perennial" through "peren", and "diablo stallion" is
    // 137 and not 129, because "stallion" is not at its start. "bf" is shorter than both prefixes
    // of model 114 and finds nothing, and so does "Landstalker", because of its capital. Where
    // both spellings, with and without a space, should work, each needs its own prefix: "rcbandit"
    // is found, "rc bandit" is not.
    const SCase cases[] = {
        {"landstalker", 90},
        {"Landstalker", 0},
        {"columbian", 138},
        {"cartel cruiser", 138},
        {"mr whoopee", 113},
        {"mrwhoopee", 113},
        {"mr wongs", 133},
        {"mrwongs", 133},
        {"bf injection", 114},
        {"bfinjection", 114},
        {"bf", 0},
        {"fire truck", 97},
        {"fbi car", 107},
        {"bus", 121},
        {"belly up", 132},
        {"bellyup", 132},
        {"ghost", 150},
        {"train", 0},
        {"rc bandit", 0},
        {"rcbandit", 131},
        {"police car", 116},
        {"securicar", 118},
        {"", 0},
        {"xyz", 0},
        {"perennial", 94},
        {"diablo stallion", 137},
        {"stallion", 129},
        {"stinger", 92},
    };
    for (const SCase& c : cases) EXPECT_EQ(VehicleModelFromName(c.text), c.model) << c.text;
    // Null gives 0 like a name that isn't found; no vehicle has model 0, so the value is free to
    // mean that.
    EXPECT_EQ(VehicleModelFromName(nullptr), 0);
}

TEST(Names, Weapons) {
    struct SName {
        int id;
        const char* name;
    };
    // The ids have gaps: 13, 17 and 22 have no name of their own and give "Unknown", as do -1 and
    // 255.
    const SName names[] = {
        {0, "Fist"},     {1, "Baseball Bat"}, {8, "Rocket Launcher"}, {9, "Fire"},     {10, "Molotov Cocktail"},
        {12, "Bomb"},    {13, "Unknown"},     {16, "Vehicle"},        {17, "Unknown"}, {18, "Explosion"},
        {20, "Drowned"}, {21, "Fall"},        {22, "Unknown"},        {-1, "Unknown"}, {255, "Unknown"}};
    for (const SName& n : names) EXPECT_STREQ(WeaponName(n.id), n.name) << n.id;

    struct SSearch {
        const char* text;
        int id;
    };
    // The search has its own words and doesn't use WeaponName: 9 is found as "flame", while its
    // name "Fire" finds nothing. Case doesn't matter. The results fit a search for the text inside
    // a known word, not the reverse: "m" gives 0, the id of "unarmed", but "molotov cocktail"
    // gives 255. Empty text gives 0 and a failed search 255, so a caller can tell the two apart.
    const SSearch searches[] = {
        {"bat", 1},     {"ROCKET", 8}, {"", 0},           {"xyz", 255},
        {"unarmed", 0}, {"colt", 2},   {"ak 4", 5},       {"ak4", 5},
        {"flame", 9},   {"bomb", 12},  {"DETONATOR", 12}, {"sniper", 7},
        {"m16", 6},     {"m", 0},      {"fire", 255},     {"molotov cocktail", 255},
    };
    for (const SSearch& s : searches) EXPECT_EQ(WeaponIdFromName(s.text), s.id) << s.text;
}

TEST(Names, BodyPartsIslandsAndEntryReasons) {
    // The position in the array is the number passed in; 1 and 7 are expected to be unknown.
    const char* parts[] = {"Body", "Unknown", "Left Arm", "Right Arm", "Left Leg", "Right Leg", "Head", "Unknown"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(BodyPartName(i), parts[i]) << i;
    EXPECT_STREQ(BodyPartName(-1), "Unknown");

    struct SIsland {
        float x;
        int island;
    };
    // Both limits belong to the side with the larger x: 650 is still island 1 and -120 still
    // island 2, and the next smaller value tried falls to the following island.
    for (const SIsland& c : {SIsland{650.0f, 1}, SIsland{649.99f, 2}, SIsland{-120.0f, 2}, SIsland{-120.01f, 3},
                             SIsland{0.0f, 2}, SIsland{5000.0f, 1}, SIsland{-5000.0f, 3}})
        EXPECT_EQ(IslandOfX(c.x), c.island) << c.x;

    // Each row is an entry state and the reason expected for it. Only 11, 12 and 16 have a reason;
    // their neighbours 10, 13, 15 and 17 check that no range of states is accepted by mistake.
    const uint8_t codes[][2] = {{11, 1}, {12, 2}, {16, 3}, {0, 0}, {10, 0}, {13, 0}, {15, 0}, {17, 0}, {255, 0}};
    // The cast makes a failure print the number; a uint8_t would be printed as a character.
    for (const auto& c : codes) EXPECT_EQ(EntryStateToFailReason(c[0]), c[1]) << int(c[0]);
}

TEST(Names, Districts) {
    struct SCase {
        float x, y;
        const char* district;
    };
    // The first rectangle that holds the point strictly inside wins, and "Liberty City" is the
    // answer when none does. Along y = -930, x = 500 lies in the western bridge half, which ends
    // at 614.878. 615 is inside Newport, which ends at 615.107, and also inside Staunton Island,
    // which comes later. 616 is past Staunton Island's edge at 615.52 and before the eastern half
    // starts at 617.442, so nothing holds it.
    const SCase cases[] = {
        {1000.0f, -600.0f, "Chinatown"},  // searched before the wider Portland
        // On Chinatown's left and right edges: not inside it, so Portland.
        {745.421f, -600.0f, "Portland"},
        {1065.42f, -600.0f, "Portland"},
        // On the first bridge's lower edge, which Callahan Point does not reach either.
        {1000.0f, -958.347f, "Portland"},
        {700.0f, -930.0f, "Callahan Bridge"},
        {500.0f, -930.0f, "Callahan Bridge"},  // the second rectangle of that name
        {615.0f, -930.0f, "Newport"},          // before Staunton Island in the search
        {616.0f, -930.0f, "Liberty City"},     // between the bridge halves
        {0.0f, 0.0f, "Aspatria"},
        {-1000.0f, 0.0f, "Pike Creek"},
        {-1000.0f, 92.7559f, "Shoreshide Vale"},  // on Pike Creek's upper edge
        {-300.0f, 0.0f, "Shoreshide Vale"},
        {-266.0f, 0.0f, "Liberty City"},  // between the two islands' rectangles
        {-1000.0f, -800.0f, "Francis International Airport"},
        {1500.0f, -1200.0f, "Atlantic Quays"},
        {1200.0f, -600.0f, "Portland View"},
        {1600.0f, 0.0f, "Portland Beach"},
        {5000.0f, 5000.0f, "Liberty City"},
    };
    for (const SCase& c : cases) EXPECT_STREQ(DistrictName(c.x, c.y), c.district) << c.x << ", " << c.y;
}

TEST(Names, StripColourCodes) {
    struct SCase {
        const char* in;
        const char* out;
    };
    // A code is "[#" with a closing bracket at the ninth or the fourth place; what stands between
    // is not checked for hex digits. In "[#A]BCDE]x" both places hold a bracket, and the longer
    // code wins, so only "x" is left. In "[[#A]" the first bracket is not followed by "#", so it
    // is copied, and the code after it is removed. Text that ends before a closing bracket is kept
    // as it is.
    const SCase cases[] = {
        {"[#FF0000]Red", "Red"},
        {"[#A]x", "x"},
        {"a[#FF0000]b[#0]c", "abc"},
        {"[#12", "[#12"},        // no closing bracket at either place
        {"[#1234]", "[#1234]"},  // closing bracket at the seventh place
        {"a[#FF0000", "a[#FF0000"},
        {"[#FF0000]", ""},
        {"[#A]", ""},
        {"[#]", "[#]"},
        {"[[#A]", "["},
        {"[A]", "[A]"},
        {"[#A]BCDE]x", "x"},  // the ninth place is tried first
        {"", ""},
    };
    for (const SCase& c : cases) EXPECT_EQ(StripColourCodes(c.in), c.out) << c.in;
    EXPECT_EQ(StripColourCodes(nullptr), "");

    const std::string longText(300, 'n');
    // The version that returns a string keeps at most 256 characters.
    EXPECT_EQ(StripColourCodes(longText.c_str()), std::string(256, 'n'));
    char small[4];
    // The size includes the terminator, so a buffer of 4 holds three characters, and the result is
    // the number stored. The limit applies to the cleaned text: the four characters of the code
    // take up no room.
    EXPECT_EQ(StripColourCodes("[#A]abcdef", small, sizeof(small)), 3u);
    EXPECT_STREQ(small, "abc");
}

TEST(Names, ContainsNoCase) {
    EXPECT_TRUE(ContainsNoCase("Hello World", "WORLD"));
    EXPECT_TRUE(ContainsNoCase("abc", ""));
    EXPECT_FALSE(ContainsNoCase("abc", "abcd"));
    EXPECT_FALSE(ContainsNoCase("abc", "x"));
    // Colour codes are searched like any other text; a caller who wants to match the visible name
    // has to strip them first.
    EXPECT_TRUE(ContainsNoCase("[#FF0000]Name", "#ff"));
    EXPECT_FALSE(ContainsNoCase(nullptr, "a"));
}

TEST(Names, WrapRotation) {
    // Pairs of angle and result. Whole turns are added or taken away until the angle is at least 0
    // and below 360: -450 + 720 gives 270, and 360 itself becomes 0.
    const float cases[][2] = {{-90, 270}, {360, 0}, {720.5f, 0.5f}, {0, 0}, {-360, 0}, {359, 359}, {-450, 270}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(WrapAngle(c[0]), c[1]) << c[0];
    // Near 360 neighbouring floats are about 0.00003 apart, so -0.0000001 + 360 rounds to exactly
    // 360. That would lie outside the range, so adding a full turn is not enough for tiny negative
    // angles.
    float tiny = WrapAngle(-1e-7f);
    EXPECT_GE(tiny, 0.0f);
    EXPECT_LT(tiny, 360.0f);
    float x = -90, y = 360, z = 45;
    // The three angles are changed in place, each on its own.
    WrapRotation(x, y, z);
    EXPECT_FLOAT_EQ(x, 270);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_FLOAT_EQ(z, 45);
}

TEST(Names, GenerateRandomText) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
    // The result is random, so the limits are tried many times. The second argument is exclusive:
    // (2, 3) leaves only length 2, and (3, 10) allows 3 to 9. The alphabet has no zero digit.
    for (int i = 0; i < 50; ++i) {
        std::string t = GenerateRandomText(2, 3);
        EXPECT_EQ(t.size(), 2u);
        for (char c : t) EXPECT_NE(alphabet.find(c), std::string::npos) << c;
        std::string u = GenerateRandomText(3, 10);
        EXPECT_GE(u.size(), 3u);
        EXPECT_LE(u.size(), 9u);
    }
    // No length fits: empty instead of drawing for ever.
    EXPECT_EQ(GenerateRandomText(5, 5), "");
    EXPECT_EQ(GenerateRandomText(1, 0), "");
    EXPECT_EQ(GenerateRandomText(0, -3), "");
}

TEST(Names, PointInPolygon) {
    // The square is listed clockwise, the triangle and the "U" counter-clockwise, so the direction
    // of the vertices must not matter. The last vertex joins the first without being repeated.
    const SPolygonVertex square[] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    const SPolygonVertex triangle[] = {{0, 0}, {4, 0}, {0, 4}};
    // A "U": the notch between x 1..3 above y 1 is outside.
    const SPolygonVertex u[] = {{0, 0}, {4, 0}, {4, 4}, {3, 4}, {3, 1}, {1, 1}, {1, 4}, {0, 4}};
    struct SCase {
        const SPolygonVertex* polygon;
        size_t count;
        float x, y;
        bool inside;
    };
    // The square counts its right and upper edges as inside and its left and lower ones as
    // outside, so a point on an edge shared by two neighbouring squares belongs to one of them. In
    // the "U" at y = 3, a line going right from x = 0.5 crosses the sides at 1, 3 and 4, an odd
    // number, so the point is inside; from x = 2 it crosses 3 and 4, an even number, so it is
    // outside. Fewer than three vertices hold no point.
    const SCase cases[] = {
        {square, 4, 1, 1, true},   {square, 4, 4, 1, true},  // the right edge counts
        {square, 4, 0, 1, false},  {square, 4, 5, 1, false}, {square, 4, 2, 4, true},   {square, 4, 2, 0, false},
        {square, 4, 2, -1, false}, {square, 4, 2, 5, false}, {triangle, 3, 1, 1, true}, {triangle, 3, 3, 3, false},
        {u, 8, 0.5f, 3, true},     {u, 8, 2, 3, false},      {u, 8, 2, 0.5f, true},     {u, 8, 3.5f, 3.5f, true},
        {square, 0, 1, 1, false},  {square, 2, 1, 1, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PointInPolygon(c.x, c.y, c.polygon, c.count), c.inside) << c.x << ", " << c.y;
}

// Whole tables, typed apart from the code's own, so that a mistyped name or bound shows.
struct SModelName {
    int model;
    const char* name;
};
// Text that a typed vehicle name must begin with, and the model it stands for. A model may have
// more than one, such as 138 with "cartel" and "columb".
struct SPrefix {
    const char* prefix;
    int model;
};
// The values follow the order lower left corner, then upper right corner; the edges themselves are
// outside.
struct SRect {
    const char* name;
    float minX, minY, maxX, maxY;
};
// Has a row for each model from 90 to 150, also for those that are not valid vehicles, because
// VehicleModelName knows them too. "Perenial" is the spelling the code must return.
const SModelName MODEL_NAMES[] = {
    {90, "Landstalker"},     {91, "Idaho"},        {92, "Stinger"},         {93, "Linerunner"},
    {94, "Perenial"},        {95, "Sentinel"},     {96, "Patriot"},         {97, "Fire Truck"},
    {98, "Trashmaster"},     {99, "Stretch"},      {100, "Manana"},         {101, "Infernus"},
    {102, "Blista"},         {103, "Pony"},        {104, "Mule"},           {105, "Cheetah"},
    {106, "Ambulance"},      {107, "FBI Car"},     {108, "Moonbeam"},       {109, "Esperanto"},
    {110, "Taxi"},           {111, "Kuruma"},      {112, "Bobcat"},         {113, "Mr Whoopee"},
    {114, "BF Injection"},   {115, "Corpse"},      {116, "Police Car"},     {117, "Enforcer"},
    {118, "Securicar"},      {119, "Banshee"},     {120, "Predator"},       {121, "Bus"},
    {122, "Rhino"},          {123, "Barracks OL"}, {124, "Train"},          {125, "Chopper"},
    {126, "Dodo"},           {127, "Coach"},       {128, "Cabbie"},         {129, "Stallion"},
    {130, "Rumpo"},          {131, "RC Bandit"},   {132, "Belly Up"},       {133, "Mr Wongs"},
    {134, "Mafia Sentinel"}, {135, "Yardie Lobo"}, {136, "Yakuza Stinger"}, {137, "Diablo Stallion"},
    {138, "Cartel Cruiser"}, {139, "Hoods"},       {140, "Air Train"},      {141, "Dead Dodo"},
    {142, "Speeder"},        {143, "Reefer"},      {144, "Panlantic"},      {145, "Flatbed"},
    {146, "Yankee"},         {147, "Escape"},      {148, "Borgnine"},       {149, "Toyz"},
    {150, "Ghost"}};
// Models 124, 125, 140, 141 and 147 have no row: they are not valid vehicles and can't be chosen
// by name. A model added here must also pass IsValidVehicleModel, as the test below checks that
// for each row.
const SPrefix PREFIXES[] = {
    {"landstal", 90},      {"idaho", 91},     {"stinger", 92},   {"linerun", 93},     {"peren", 94},
    {"sentinel", 95},      {"patriot", 96},   {"fire", 97},      {"trash", 98},       {"stretch", 99},
    {"manana", 100},       {"infernus", 101}, {"blista", 102},   {"pony", 103},       {"mule", 104},
    {"cheetah", 105},      {"ambulan", 106},  {"fbi", 107},      {"moonbeam", 108},   {"esperant", 109},
    {"taxi", 110},         {"kuruma", 111},   {"bobcat", 112},   {"mr whoopee", 113}, {"mrwhoop", 113},
    {"bf injection", 114}, {"bfinject", 114}, {"corpse", 115},   {"police", 116},     {"enforcer", 117},
    {"securica", 118},     {"banshee", 119},  {"predator", 120}, {"bus", 121},        {"rhino", 122},
    {"barracks", 123},     {"dodo", 126},     {"coach", 127},    {"cabbie", 128},     {"stallion", 129},
    {"rumpo", 130},        {"rcbandit", 131}, {"belly up", 132}, {"bellyup", 132},    {"mr wongs", 133},
    {"mrwongs", 133},      {"mafia", 134},    {"yardie", 135},   {"yakuza", 136},     {"diablo", 137},
    {"cartel", 138},       {"columb", 138},   {"hoods", 139},    {"speeder", 142},    {"reefer", 143},
    {"panlant", 144},      {"flatbed", 145},  {"yankee", 146},   {"borgnine", 148},   {"toyz", 149},
    {"ghost", 150}};
// Keep the rows in search order. Small districts stand before the wide rectangles around them:
// with Portland ahead of Chinatown, the point (1000, -600) would be expected in Portland. Callahan
// Bridge has two rows, one for each half.
const SRect RECTS[] = {{"Callahan Bridge", 617.442f, -958.347f, 1065.44f, -908.347f},
                       {"Callahan Point", 751.68f, -1178.22f, 1065.68f, -958.725f},
                       {"Atlantic Quays", 1065.88f, -1251.55f, 1501.88f, -1069.93f},
                       {"Portland Harbor", 1363.68f, -1069.65f, 1815.68f, -613.646f},
                       {"Trenton", 1065.88f, -1069.85f, 1363.38f, -742.054f},
                       {"Chinatown", 745.421f, -908.289f, 1065.42f, -463.69f},
                       {"Red Light District", 745.378f, -463.616f, 1065.38f, -282.616f},
                       {"Hepburn Heights", 745.421f, -282.4f, 1065.42f, -78.7699f},
                       {"Saint Mark's", 1065.9f, -512.324f, 1388.9f, -78.324f},
                       {"Harwood", 745.979f, -78.1778f, 1388.98f, 322.676f},
                       {"Portland Beach", 1389.37f, -613.467f, 1797.6f, 199.628f},
                       {"Portland View", 1066.1f, -741.806f, 1363.6f, -512.806f},
                       {"Portland", 617.151f, -1329.72f, 1902.66f, 434.115f},
                       {"Callahan Bridge", 444.768f, -958.298f, 614.878f, -908.298f},
                       {"Fort Staunton", 239.878f, -411.617f, 614.322f, -61.6167f},
                       {"Aspatria", -225.764f, -412.604f, 116.236f, 160.496f},
                       {"Torrington", 199.766f, -1672.42f, 577.766f, -1059.93f},
                       {"Bedford Point", -224.438f, -1672.05f, 199.562f, -1004.45f},
                       {"Newport", 200.107f, -1059.19f, 615.107f, -412.193f},
                       {"Belleville Park", -121.567f, -1003.07f, 199.271f, -413.068f},
                       {"Liberty Campus", 117.268f, -411.622f, 239.268f, -61.6218f},
                       {"Rockford", 117.236f, -61.1105f, 615.236f, 268.889f},
                       {"Francis International Airport", -1632.97f, -1344.71f, -468.629f, -268.443f},
                       {"Wichita Gardens", -811.835f, -268.074f, -371.041f, 92.7263f},
                       {"Cedar Grove", -867.229f, 93.3882f, -266.914f, 650.058f},
                       {"Pike Creek", -1407.57f, -267.966f, -812.306f, 92.7559f},
                       {"Cochrane Dam", -1394.5f, 93.4441f, -867.52f, 704.544f},
                       {"Shoreshide Vale", -1644.64f, -1351.38f, -266.895f, 1206.35f},
                       {"Staunton Island", -265.479f, -1719.97f, 615.52f, 367.265f}};

TEST(NamesTables, EveryVehicleNameAndPrefix) {
    for (const SModelName& m : MODEL_NAMES) EXPECT_STREQ(VehicleModelName(m.model), m.name) << m.model;
    for (const SPrefix& p : PREFIXES) {
        EXPECT_EQ(VehicleModelFromName(p.prefix), p.model) << p.prefix;
        // The bare prefix shows that the code asks for no more letters than this table does, and
        // the added tail shows that it compares only the beginning and not the whole text.
        EXPECT_EQ(VehicleModelFromName((std::string(p.prefix) + " xyz").c_str()), p.model) << p.prefix;
        EXPECT_TRUE(IsValidVehicleModel(p.model)) << p.model;
    }
}

// Probes the centre, the corners and each edge (on it, just inside, just outside) of every
// rectangle against a plain search of the table above: a point on an edge belongs to no
// rectangle whose edge it is.
TEST(NamesTables, EveryDistrictRectangle) {
    // The plain search that DistrictName is measured against: rows in order, strict comparisons,
    // and the city's name when no row fits.
    auto expected = [](float x, float y) -> const char* {
        for (const SRect& r : RECTS)
            if (r.minX < x && x < r.maxX && r.minY < y && y < r.maxY) return r.name;
        return "Liberty City";
    };
    for (const SRect& r : RECTS) {
        const float cx = (r.minX + r.maxX) / 2, cy = (r.minY + r.maxY) / 2;
        // Corners lie on two edges of their own rectangle, so they fall to another one or to the
        // city's name.
        std::vector<std::pair<float, float>> probes = {
            {cx, cy}, {r.minX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}, {r.maxX, r.minY}};
        // On each edge, one float step inside it and one outside.
        for (float step : {0.0f, 1.0f, -1.0f}) {
            // The second argument of nextafter only gives the direction. Step 0 leaves the value
            // on the edge, as nextafter returns its target when both are equal; 1 moves it to the
            // next float inside, and -1 to the next one outside. For the upper limits the step is
            // subtracted, so that 1 means inward there as well.
            probes.push_back({std::nextafter(r.minX, r.minX + step), cy});
            probes.push_back({std::nextafter(r.maxX, r.maxX - step), cy});
            probes.push_back({cx, std::nextafter(r.minY, r.minY + step)});
            probes.push_back({cx, std::nextafter(r.maxY, r.maxY - step)});
        }
        for (const auto& p : probes)
            EXPECT_STREQ(DistrictName(p.first, p.second), expected(p.first, p.second))
                << r.name << " " << p.first << ", " << p.second;
        // Just inside its left edge the point is this district or one searched before it.
        const char* inside = DistrictName(std::nextafter(r.minX, 1e9f), cy);
        // This check doesn't rely on the lambda above: whatever the order of the rows, a point
        // inside a rectangle must get some district. The exact name is left open, since an earlier
        // rectangle may cover the same point.
        EXPECT_STRNE(inside, "Liberty City") << r.name;
    }
}

}  // namespace
