/*
 * Translates between the game's numbers and their names through constant tables, and adds small
 * helpers for text, angles and polygons. The table searches run from the top and return the first
 * hit, so row order decides the result wherever rows overlap, as with districts and weapon
 * spellings. Number-to-name lookups return string literals, with a fallback name instead of null,
 * so callers neither free nor check them. Nothing here keeps state between calls except the C
 * library's rand(), which the random text draws from.
 */
#include "core/names.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by model - 90, so position is meaning: entry 0 is model 90 and entry 60 is model 150.
// Models that cannot be created, such as 124 ("Train"), keep their entry, since removing one would
// shift every later name.
const char* const VEHICLE_NAMES[LAST_VEHICLE_MODEL - FIRST_VEHICLE_MODEL + 1] = {
    "Landstalker",    "Idaho",      "Stinger",        "Linerunner",  "Perenial",       "Sentinel",
    "Patriot",        "Fire Truck", "Trashmaster",    "Stretch",     "Manana",         "Infernus",
    "Blista",         "Pony",       "Mule",           "Cheetah",     "Ambulance",      "FBI Car",
    "Moonbeam",       "Esperanto",  "Taxi",           "Kuruma",      "Bobcat",         "Mr Whoopee",
    "BF Injection",   "Corpse",     "Police Car",     "Enforcer",    "Securicar",      "Banshee",
    "Predator",       "Bus",        "Rhino",          "Barracks OL", "Train",          "Chopper",
    "Dodo",           "Coach",      "Cabbie",         "Stallion",    "Rumpo",          "RC Bandit",
    "Belly Up",       "Mr Wongs",   "Mafia Sentinel", "Yardie Lobo", "Yakuza Stinger", "Diablo Stallion",
    "Cartel Cruiser", "Hoods",      "Air Train",      "Dead Dodo",   "Speeder",        "Reefer",
    "Panlantic",      "Flatbed",    "Yankee",         "Escape",      "Borgnine",       "Toyz",
    "Ghost",
};

// A model may have several rows, as 113 has for its spellings with and without a space. The models
// IsValidVehicleModel rejects (124, 125, 140, 141 and 147) have none, so a name never leads to
// them.
struct SVehiclePrefix {
    int model;
    const char* prefix;
};

// No prefix begins another, so the order of the search does not matter.
const SVehiclePrefix VEHICLE_PREFIXES[] = {
    {90, "landstal"},      {91, "idaho"},     {92, "stinger"},   {93, "linerun"},     {94, "peren"},
    {95, "sentinel"},      {96, "patriot"},   {97, "fire"},      {98, "trash"},       {99, "stretch"},
    {100, "manana"},       {101, "infernus"}, {102, "blista"},   {103, "pony"},       {104, "mule"},
    {105, "cheetah"},      {106, "ambulan"},  {107, "fbi"},      {108, "moonbeam"},   {109, "esperant"},
    {110, "taxi"},         {111, "kuruma"},   {112, "bobcat"},   {113, "mr whoopee"}, {113, "mrwhoop"},
    {114, "bf injection"}, {114, "bfinject"}, {115, "corpse"},   {116, "police"},     {117, "enforcer"},
    {118, "securica"},     {119, "banshee"},  {120, "predator"}, {121, "bus"},        {122, "rhino"},
    {123, "barracks"},     {126, "dodo"},     {127, "coach"},    {128, "cabbie"},     {129, "stallion"},
    {130, "rumpo"},        {131, "rcbandit"}, {132, "belly up"}, {132, "bellyup"},    {133, "mr wongs"},
    {133, "mrwongs"},      {134, "mafia"},    {135, "yardie"},   {136, "yakuza"},     {137, "diablo"},
    {138, "cartel"},       {138, "columb"},   {139, "hoods"},    {142, "speeder"},    {143, "reefer"},
    {144, "panlant"},      {145, "flatbed"},  {146, "yankee"},   {148, "borgnine"},   {149, "toyz"},
    {150, "ghost"},
};

// Serves both directions: one display name per ID in WEAPON_NAMES, several accepted spellings per
// ID in WEAPON_SPELLINGS.
struct SWeaponName {
    int id;
    const char* name;
};

const SWeaponName WEAPON_NAMES[] = {
    {0, "Fist"},
    {1, "Baseball Bat"},
    {2, "Colt 45"},
    {3, "Uzi"},
    {4, "Shotgun"},
    {5, "AK 47"},
    {6, "M16"},
    {7, "Sniper Rifle"},
    {8, "Rocket Launcher"},
    {9, "Fire"},
    {10, "Molotov Cocktail"},
    {11, "Grenade"},
    {12, "Bomb"},
    {16, "Vehicle"},
    {18, "Explosion"},
    {20, "Drowned"},
    {21, "Fall"},
};

// Search order of WeaponIdFromName: each weapon with its spellings.
const SWeaponName WEAPON_SPELLINGS[] = {
    {0, "Fist"},          {0, "Unarmed"},      {1, "BaseballBat"},    {1, "Baseball Bat"},    {2, "Colt45"},
    {3, "Uzi"},           {4, "Shotgun"},      {5, "AK47"},           {5, "AK 47"},           {6, "M16"},
    {7, "SniperRifle"},   {7, "Sniper Rifle"}, {8, "RocketLauncher"}, {8, "Rocket Launcher"}, {9, "FlameThrower"},
    {9, "Flame Thrower"}, {10, "Molotov"},     {11, "Grenade"},       {12, "Detonator"},      {12, "Bomb"},
};

// An axis-aligned rectangle; each minimum must be below its maximum, or no point can match.
struct SDistrict {
    const char* name;
    float minX, minY, maxX, maxY;
};

// Search order matters: the smaller districts come before the island-wide rectangles.
const SDistrict DISTRICTS[] = {
    {"Callahan Bridge", 617.442f, -958.347f, 1065.44f, -908.347f},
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
    {"Staunton Island", -265.479f, -1719.97f, 615.52f, 367.265f},
};

// 26 + 26 + 9 = 61 characters, without '0'. GenerateRandomText has the 61 written out, so the two
// must change together.
const char RANDOM_TEXT_CHARACTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";

// The cast matters because tolower is undefined for negative values other than EOF, which a plain
// char can hold for bytes above 127.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool ContainsNoCase(const char* haystack, size_t haystackLength, const char* needle) {
    const size_t n = std::strlen(needle);
    if (n == 0) return true;
    // Written as a sum because haystackLength - n would wrap around, being unsigned, when the
    // needle is the longer one.
    for (size_t i = 0; i + n <= haystackLength; ++i) {
        size_t k = 0;
        while (k < n && Lower(haystack[i + k]) == Lower(needle[k])) ++k;
        if (k == n) return true;
    }
    return false;
}

}  // namespace

bool IsValidVehicleModel(int model) {
    return (model >= 90 && model <= 123) || (model >= 126 && model <= 139) || (model >= 142 && model <= 146) ||
           (model >= 148 && model <= 150);
}

const char* VehicleModelName(int model) {
    if (model < FIRST_VEHICLE_MODEL || model > LAST_VEHICLE_MODEL) return "Unknown";
    return VEHICLE_NAMES[model - FIRST_VEHICLE_MODEL];
}

// Only the prefix has to match, so "landstalker" gives 90 through "landstal". The comparison is
// case-sensitive: "bus" gives 121, "Bus" gives 0.
int VehicleModelFromName(const char* text) {
    if (!text || !*text) return 0;
    for (const SVehiclePrefix& p : VEHICLE_PREFIXES) {
        if (p.prefix[0] != text[0]) continue;
        if (std::strncmp(text, p.prefix, std::strlen(p.prefix)) == 0) return p.model;
    }
    return 0;
}

const char* WeaponName(int weapon) {
    for (const SWeaponName& w : WEAPON_NAMES)
        if (w.id == weapon) return w.name;
    return "Unknown";
}

// The text is looked for inside the spellings, not the other way round, so a fragment is enough:
// "gun" first occurs in "Shotgun" and gives 4. Death reasons such as 18 ("Explosion") have no
// spelling here and cannot be found by name.
int WeaponIdFromName(const char* text) {
    if (!text) return 255;
    for (const SWeaponName& w : WEAPON_SPELLINGS)
        if (ContainsNoCase(w.name, std::strlen(w.name), text)) return w.id;
    return 255;
}

const char* BodyPartName(int part) {
    switch (part) {
        case 0:
            return "Body";
        case 2:
            return "Left Arm";
        case 3:
            return "Right Arm";
        case 4:
            return "Left Leg";
        case 5:
            return "Right Leg";
        case 6:
            return "Head";
        default:
            return "Unknown";
    }
}

// The point (800, -600) lies in both "Chinatown" and "Portland" and gets the first, as the earlier
// row. A point exactly on an edge is outside that rectangle and goes on to the later rows.
const char* DistrictName(float x, float y) {
    for (const SDistrict& d : DISTRICTS)
        if (d.minX < x && x < d.maxX && d.minY < y && y < d.maxY) return d.name;
    return "Liberty City";
}

// Both limits belong to the eastern side: 650 gives 1 and exactly -120 gives 2.
int IslandOfX(float x) {
    if (x >= 650.0f) return 1;
    if (x < -120.0f) return 3;
    return 2;
}

uint8_t EntryStateToFailReason(uint8_t entryCode) {
    switch (entryCode) {
        case 11:
            return 1;
        case 12:
            return 2;
        case 16:
            return 3;
        default:
            return 0;
    }
}

size_t StripColourCodes(const char* text, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    size_t written = 0;
    // The smaller of the two limits, leaving room for the terminator: an outSize of 64 allows 63
    // characters, one of 1000 allows 256.
    const size_t limit = outSize - 1 < MAX_STRIPPED_CHARS ? outSize - 1 : MAX_STRIPPED_CHARS;
    if (text) {
        const size_t length = std::strlen(text);
        for (size_t i = 0; i < length && written < limit;) {
            // Codes are recognised by the place of their closing bracket alone; the characters
            // between are not checked. In "[#FF0000]Hi" it stands at offset 8, so nine characters
            // are skipped and "Hi" remains; in "[#X]" it stands at offset 3 and four are skipped.
            // An opening without a bracket at either place is copied as plain text.
            if (text[i] == '[' && i + 1 < length && text[i + 1] == '#') {
                if (i + 8 < length && text[i + 8] == ']') {
                    i += 9;
                    continue;
                }
                if (i + 3 < length && text[i + 3] == ']') {
                    i += 4;
                    continue;
                }
            }
            out[written++] = text[i++];
        }
    }
    out[written] = '\0';
    return written;
}

std::string StripColourCodes(const char* text) {
    char out[MAX_STRIPPED_CHARS + 1];
    size_t n = StripColourCodes(text, out, sizeof(out));
    return std::string(out, n);
}

// A null on either side gives false, while an empty needle gives true for any non-null haystack.
bool ContainsNoCase(const char* haystack, const char* needle) {
    if (!haystack || !needle) return false;
    return ContainsNoCase(haystack, std::strlen(haystack), needle);
}

float WrapAngle(float angle) {
    // floor rounds towards minus infinity, so negative angles wrap upwards: -90 / 360 gives -1,
    // and -90 + 360 is 270. 725 loses two turns and gives 5.
    float wrapped = angle - std::floor(angle / 360.0f) * 360.0f;
    // A tiny negative angle rounds up to exactly 360.
    return wrapped >= 360.0f ? 0.0f : wrapped;
}

void WrapRotation(float& x, float& y, float& z) {
    x = WrapAngle(x);
    y = WrapAngle(y);
    z = WrapAngle(z);
}

std::string GenerateRandomText(int minimum, int maximum) {
    // With no length in [minimum, maximum) the draw would never end.
    if (maximum <= 0 || minimum >= maximum) return std::string();
    int length;
    do {
        // Lengths below the minimum are drawn again: for 6 and 10 the draw gives 0 to 9, and 0 to
        // 5 are rejected. A narrow range under a large maximum therefore takes many draws, about
        // 1000 on average for 999 and 1000.
        length = std::rand() % maximum;
    } while (length < minimum);
    std::string text(static_cast<size_t>(length), ' ');
    for (char& c : text) c = RANDOM_TEXT_CHARACTERS[std::rand() % 61];
    return text;
}

// Counts the edges at or above the point. In the square (0,0), (10,0), (10,10), (0,10) the point
// (5,5) skips the two vertical edges and the bottom one, crosses only the top one, and is inside.
bool PointInPolygon(float x, float y, const SPolygonVertex* vertices, size_t count) {
    if (!vertices || count == 0) return false;
    bool inside = false;
    for (size_t i = 0; i < count; ++i) {
        const SPolygonVertex& a = vertices[i];
        // The modulo joins the last vertex to the first, so callers need not repeat the first one.
        const SPolygonVertex& b = vertices[(i + 1) % count];
        const float lowX = a.x < b.x ? a.x : b.x;
        const float highX = a.x < b.x ? b.x : a.x;
        // The half-open range counts a corner shared by two edges running on in the same x
        // direction once, not twice. Exactly vertical edges have an empty range and always stop
        // here, so dx is not zero below.
        if (!(x > lowX && x <= highX)) continue;
        if (!(y < a.y || y <= b.y)) continue;
        const float dx = b.x - a.x;
        const float g = std::fabs(dx) < 1e-6f ? 4294967296.0f : (b.y - a.y) / dx;
        // The right side is the edge's height at x, from its slope g and the vertex a.
        if (y <= a.y - a.x * g + g * x) inside = !inside;
    }
    return inside;
}
