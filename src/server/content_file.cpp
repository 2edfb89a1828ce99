/*
 * Reads the content document and fills the server's tables of colours, scripts, spawn screens,
 * classes, vehicles, objects and pickups from it. LoadContentFile or LoadContentText has to run
 * first: they parse the text into g_document and set g_contentLoaded. Functions such as
 * LoadContentObjects then walk the top-level elements of one name through ForEachElement, allocate
 * an entry for each, fill it from the attributes and return the size of the table. ClearContent
 * drops the document and releases what was built from it.
 */
#include "server/content_file.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/car_colours.h"
#include "core/containers.h"
#include "core/log.h"
#include "core/names.h"
#include "core/xml_read.h"
#include "net/family_object.h"
#include "net/family_pickup.h"
#include "net/family_vehicle.h"
#include "platform/clock.h"
#include "script/host_api.h"
#include "script/script_resource.h"
#include "world/client_files.h"
#include "world/object_pool.h"
#include "world/pickup_pool.h"
#include "world/spawn_pool.h"
#include "world/vehicle_pool.h"

namespace {

std::unique_ptr<TiXmlDocument> g_document;
// True only while g_document holds a successfully parsed document; the two are changed together.
bool g_contentLoaded = false;

constexpr int CHOOSE_COLOUR = 255;  // a vehicle colour of 255 asks for one of the model's pairs
constexpr int RANDOM_COLOURS = 94;  // without a colour set, colours come from the first 94
constexpr size_t MAX_CLASS_ITEMS = 150;

// A missing attribute reads as empty text, so callers can pass the result to string functions
// without a null check.
const char* Attr(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? value : "";
}

int64_t ReadInt(const TiXmlElement* element, const char* name) {
    return ReadDecimal(Attr(element, name));
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647.
int32_t ReadInt32(const TiXmlElement* element, const char* name) {
    const int64_t value = ReadInt(element, name);
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// The fields stored as a byte keep the low 8 bits, as the file's format always has.
uint8_t ReadByte(const TiXmlElement* element, const char* name) {
    // Going through uint64_t makes the masking well defined for negative numbers: -1 gives 255,
    // and 300 gives 44.
    return static_cast<uint8_t>(static_cast<uint64_t>(ReadInt(element, name)) & 0xFF);
}

float ReadFloat(const TiXmlElement* element, const char* name) {
    return static_cast<float>(std::strtod(Attr(element, name), nullptr));
}

// Calls visit for every top-level element of that name, in document order.
template <typename Visit>
void ForEachElement(const char* name, Visit visit) {
    // Without a document nothing is visited, so the loaders then just return the current table
    // counts. A return inside visit ends that one element only; the walk goes on with the next.
    if (!g_contentLoaded || !g_document) return;
    for (TiXmlElement* e = g_document->FirstChildElement(name); e; e = e->NextSiblingElement(name)) {
        visit(e);
    }
}

// Gives the weapon to every class the list names. Items are class IDs or ranges "first-last";
// a range is clamped to the table before its loop, so a huge last ID ends at once.
void GiveWeaponToClasses(const std::string& list, uint8_t weapon, int32_t ammo) {
    size_t start = 0;
    // For "1,3-5" the first pass takes "1" and gives the weapon to class 1, the second takes "3-5"
    // and gives it to classes 3, 4 and 5. Items after the 150th are ignored.
    for (size_t item = 0; item < MAX_CLASS_ITEMS && start <= list.size(); ++item) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string text = list.substr(start, end - start);
        start = end + 1;

        int64_t first, last;
        const size_t dash = text.find('-');
        if (dash != std::string::npos) {
            first = ReadDecimal(text.substr(0, dash).c_str());
            last = ReadDecimal(text.substr(dash + 1).c_str());
        } else {
            first = last = ReadDecimal(text.c_str());
        }
        if (first < 0) first = 0;
        if (last >= static_cast<int64_t>(MAX_SPAWN_CLASSES)) last = MAX_SPAWN_CLASSES - 1;
        for (int64_t id = first; id <= last; ++id) {
            // IDs without a class are skipped. A reversed range such as "5-3" never enters the
            // loop.
            if (CSpawnClass* c = LookupSpawnClass(static_cast<size_t>(id))) c->AddWeapon(weapon, ammo);
        }
        if (end == list.size()) break;
    }
}

// Replaces only the colours that are 255. Both come from the same random pair, so they belong
// together; with 255 and 7 the first is taken from the pair and the 7 stays.
void ChooseColours(int model, int& colour1, int& colour2) {
    if (colour1 != CHOOSE_COLOUR && colour2 != CHOOSE_COLOUR) return;
    if (CCarColourSet* set = CarColourSetOf(model)) {
        set->ChooseRandomPair();
        if (colour1 == CHOOSE_COLOUR) colour1 = set->primary[set->lastChosenPair];
        if (colour2 == CHOOSE_COLOUR) colour2 = set->secondary[set->lastChosenPair];
        return;
    }
    // Without a set for the model, each open colour is drawn on its own from 0 to 93.
    if (colour1 == CHOOSE_COLOUR) colour1 = std::rand() % RANDOM_COLOURS;
    if (colour2 == CHOOSE_COLOUR) colour2 = std::rand() % RANDOM_COLOURS;
}

bool ReadWholeFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

}  // namespace

bool LoadContentText(const std::string& text) {
    // The old document goes before the new text is parsed, so a failed parse leaves nothing loaded
    // rather than the earlier content.
    g_document.reset();
    g_contentLoaded = false;
    auto document = std::make_unique<TiXmlDocument>();
    std::string error;
    if (!ParseXmlText(text, *document, error)) return false;
    g_document = std::move(document);
    g_contentLoaded = true;
    return true;
}

void LoadContentFile(const char* path) {
    std::string text;
    // A file that cannot be opened also drops the earlier document. The parse result is not passed
    // on; ContentLoaded tells whether it worked.
    if (!ReadWholeFile(path, text)) {
        g_document.reset();
        g_contentLoaded = false;
        LogServerMessage("Could not find content file (%s)", LOG_WARNING, path);
        return;
    }
    LoadContentText(text);
}

bool ContentLoaded() {
    return g_contentLoaded;
}

// Packs four bytes into one number: a=255, r=16, g=32, b=48 gives 0xFF102030. The count returned
// covers the whole table, including entries that were there before.
int LoadContentColours() {
    ForEachElement("colour", [](TiXmlElement* e) {
        CCustomColour* c = AllocateCustomColour();
        if (!c) return;
        // Stored as ARGB.
        c->m_colour = static_cast<uint32_t>(ReadByte(e, "a")) << 24 | static_cast<uint32_t>(ReadByte(e, "r")) << 16 |
                      static_cast<uint32_t>(ReadByte(e, "g")) << 8 | ReadByte(e, "b");
    });
    return static_cast<int>(CustomColourCount());
}

int LoadContentScripts() {
    ForEachElement("script", [](TiXmlElement* e) {
        const char* folder = Attr(e, "folder");
        // Too long a name skips this script only; the elements after it are still loaded.
        if (std::strlen(folder) > MAX_CONTENT_FOLDER_NAME) {
            PrintAndLog({"WARNING", CONSOLE_YELLOW, LOG_WARNING}, "Script folder name too long, not loaded (%s)",
                        SanitizeText(folder).c_str());
            return;
        }
        LoadScriptFolder(folder);
    });
    return ScriptResourceCount();
}

int LoadContentSpawnScreens() {
    ForEachElement("spawnscreen", [](TiXmlElement* e) {
        CSpawnScreen* s = AllocateSpawnScreen();
        if (!s) return;
        s->m_playerPosition = CVector3{ReadFloat(e, "x"), ReadFloat(e, "y"), ReadFloat(e, "z")};
        s->m_angle = ReadFloat(e, "angle");
        s->m_cameraPosition = CVector3{ReadFloat(e, "camx"), ReadFloat(e, "camy"), ReadFloat(e, "camz")};
        s->m_cameraLookAt = CVector3{ReadFloat(e, "camlookx"), ReadFloat(e, "camlooky"), ReadFloat(e, "camlookz")};
    });
    return static_cast<int>(SpawnScreenTable.Count());
}

int LoadContentClasses() {
    ForEachElement("class", [](TiXmlElement* e) {
        CSpawnClass* c = AllocateSpawnClass();
        if (!c) return;
        c->m_skin = ReadByte(e, "skin");
        c->m_team = ReadByte(e, "team");
        c->m_colour = ReadByte(e, "colour");
        c->m_spawnScreen = ReadByte(e, "sscreen");
        c->m_position = CVector3{ReadFloat(e, "x"), ReadFloat(e, "y"), ReadFloat(e, "z")};
        c->m_angle = ReadFloat(e, "angle");
    });
    // Has to follow the loop above: weapons name classes by ID, and GiveWeaponToClasses passes
    // over IDs that have no class yet.
    LoadContentClassWeapons();
    return static_cast<int>(SpawnClassTable.Count());
}

void LoadContentClassWeapons() {
    ForEachElement("weapon", [](TiXmlElement* e) {
        const std::string list = Attr(e, "class");
        const int64_t model = ReadInt(e, "model");
        // Checked before narrowing: -244 must not turn into weapon 12.
        if (list.empty() || model < 0 || model > MAX_SPAWN_WEAPON_ID) return;
        GiveWeaponToClasses(list, static_cast<uint8_t>(model), ReadInt32(e, "ammo"));
    });
}

int LoadContentVehicles() {
    ForEachElement("vehicle", [](TiXmlElement* e) {
        if (VehicleCount() >= MAX_CONTENT_VEHICLES) return;
        const CVector3 position{ReadFloat(e, "x"), ReadFloat(e, "y"), ReadFloat(e, "z")};
        const float angle = ReadFloat(e, "angle");
        const int64_t model = ReadInt(e, "model");
        // 255 asks for a choice; checked on the number read, so 511 is not a request.
        int colour1 = ReadInt32(e, "col1");
        int colour2 = ReadInt32(e, "col2");
        // The range is tested on the 64-bit number, before the casts could fold a huge one into a
        // valid model. Rejecting here, ahead of AllocateVehicle, also means that a bad element
        // takes no entry.
        if (model < 0 || model > UINT16_MAX || !IsValidVehicleModel(static_cast<int>(model))) return;
        ChooseColours(static_cast<int>(model), colour1, colour2);

        CVehiclePool* v = AllocateVehicle();
        if (!v) return;
        v->SetModel(static_cast<uint16_t>(model));
        v->m_position = position;
        v->m_angle = angle;
        // Colours are cut to a byte only after the choice has been made, so 511 ends up stored as
        // 255 without having asked for a pair.
        v->m_colour1 = static_cast<uint8_t>(static_cast<uint32_t>(colour1) & 0xFF);
        v->m_colour2 = static_cast<uint8_t>(static_cast<uint32_t>(colour2) & 0xFF);
        v->SetStatusByte(static_cast<uint8_t>(IslandOfX(position.x)));
        // The spawn fields repeat the starting state, kept apart from the current fields. The
        // status byte is read back, so it must be set before this.
        v->m_spawnPosition = position;
        v->m_spawnAngle = angle;
        v->m_spawnColour1 = v->m_colour1;
        v->m_spawnColour2 = v->m_colour2;
        v->m_spawnStatusByte = v->GetStatusByte();
        // Gives up the processor after each vehicle, so a long list does not hold it in one
        // stretch.
        qf::YieldThread();
    });
    return static_cast<int>(VehicleCount());
}

int LoadContentObjects() {
    ForEachElement("object", [](TiXmlElement* e) {
        CObjectPool* o = AllocateObject();
        if (!o) return;
        o->m_model = ReadInt32(e, "model");
        o->m_position = CVector3{ReadFloat(e, "x"), ReadFloat(e, "y"), ReadFloat(e, "z")};
        o->m_rotation = CVector3{ReadFloat(e, "anglex"), ReadFloat(e, "angley"), ReadFloat(e, "anglez")};
        qf::YieldThread();
    });
    return static_cast<int>(ObjectCount());
}

int LoadContentPickups() {
    ForEachElement("pickup", [](TiXmlElement* e) {
        CPickupPool* p = AllocatePickup();
        if (!p) return;
        p->m_model = ReadInt32(e, "model");
        p->m_position = CVector3{ReadFloat(e, "x"), ReadFloat(e, "y"), ReadFloat(e, "z")};
        qf::YieldThread();
    });
    return static_cast<int>(PickupCount());
}

void ClearContent() {
    g_document.reset();
    g_contentLoaded = false;
    FreeCarColourSets();
    FreePalette();
    UnloadAllScriptResources();
    ReleaseAllSpawnClasses();
    ReleaseAllSpawnScreens();
    ReleaseAllCustomColours();

    // The clients hear of each entity before it leaves its table, so none keeps a freed one.
    VehicleTable.ForEach([](CVehiclePool* v) {
        // Vehicles flagged as script-owned get no removal message from here. The messages must go
        // out before the release below, while the entries can still be read.
        if (!v->HasFlag2(VEHICLE_SCRIPT_OWNED)) SendVehicleRemove(*v);
    });
    ReleaseContentVehicles();
    ObjectTable.ForEach([](CObjectPool* o) { SendObjectRemove(o->GetId()); });
    ReleaseAllObjects();
    PickupTable.ForEach([](CPickupPool* p) { SendPickupRemove(p); });
    ReleaseAllPickups();
}

void ReloadContent() {
    // Clearing has to come first, because it frees both the document and the car colour sets; run
    // later, it would throw away what the next two calls load.
    ClearContent();
    LoadContentFile();
    LoadCarColours();
}
