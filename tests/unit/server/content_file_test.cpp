/*
 * Feeds XML text to the content loaders and checks the records they create. LoadAll parses one
 * text and then runs the loaders in turn against the parsed document, and the tests read the
 * outcome back through the lookups and counts of the pools. The document and the tables are
 * global, so TearDown empties them after every test, and tests that try several texts clear the
 * content between them. A loader that finds no document creates nothing and still returns its
 * count.
 */
#include "server/content_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/car_colours.h"
#include "world/client_files.h"
#include "world/object_pool.h"
#include "world/pickup_pool.h"
#include "world/spawn_api.h"
#include "world/spawn_pool.h"
#include "world/vehicle_pool.h"

namespace {

// Leaves no document, vehicles or spawn tables behind, so that the next test gets IDs from 0
// again.
class ContentFile : public ::testing::Test {
protected:
    void TearDown() override {
        ClearContent();
        // ClearContent keeps vehicles flagged as script-owned, so they need a release of their
        // own.
        ReleaseAllVehicles();
        FreeSpawnTables();
    }

    // Parses the text and runs every loader as the start-up summary does.
    void LoadAll(const std::string& text) {
        // The parse must come first: the loaders work on the document it leaves behind.
        LoadContentText(text);
        LoadContentColours();
        LoadContentScripts();
        LoadContentSpawnScreens();
        LoadContentClasses();
        LoadContentVehicles();
        LoadContentObjects();
        LoadContentPickups();
    }

    // Returns the weapons of a class in slot order with the empty slots (0) left out. A class that
    // does not exist gives an empty list too.
    std::vector<uint8_t> WeaponsOf(size_t id) {
        std::vector<uint8_t> out;
        CSpawnClass* c = LookupSpawnClass(id);
        if (!c) return out;
        for (uint8_t w : c->m_weapons) {
            if (w != 0) out.push_back(w);
        }
        return out;
    }
};

// Gives the classes IDs 0 to 4, each with a skin one above its ID.
const char* kFiveClasses = "<class skin='1'/><class skin='2'/><class skin='3'/><class skin='4'/><class skin='5'/>";

}  // namespace

// Nothing parsed, nothing created: a file that does not parse, one whose elements are wrapped,
// the empty file.
TEST_F(ContentFile, DocumentsThatCreateNothing) {
    const char* cases[] = {
        "<class skin='1'/><vehicle model='90'",                       // unparsable
        "<content><class/><vehicle model='90'/><pickup/></content>",  // one enclosing element
        "",
    };
    for (const char* text : cases) {
        LoadAll(text);
        EXPECT_EQ(SpawnClassCount(), 0) << text;
        EXPECT_EQ(SpawnScreenCount(), 0) << text;
        EXPECT_EQ(VehicleCount(), 0u) << text;
        EXPECT_EQ(PickupCount(), 0u) << text;
        ClearContent();
    }
    // A path that cannot be opened leaves no document, so the class loader after it has nothing to
    // read and returns 0.
    LoadContentFile("/nonexistent/content.xml");
    EXPECT_FALSE(ContentLoaded());
    EXPECT_EQ(LoadContentClasses(), 0);
}

TEST_F(ContentFile, RecordsTakeTheirAttributes) {
    LoadAll(
        "<spawnscreen x='1' y='2' z='3' angle='90.5' camx='4' camy='5' camz='6' camlookx='7' camlooky='8' "
        "camlookz='9'/>"
        "<class skin='12' team='3' colour='7' sscreen='1' x='10.5' y='-20' z='5' angle='180'/>"
        "<object model='1337' x='1' y='2' z='3' anglex='10' angley='20' anglez='30'/>"
        "<pickup/><other model='90'/><colour r='1' g='2' b='3' a='4'/><colour r='300'/>");
    // The colours stand last in the text, yet LoadAll loads them first: each loader picks out its
    // own elements wherever they are.
    EXPECT_EQ(CustomColourCount(), 2u);
    ASSERT_NE(LookupCustomColour(0), nullptr);
    // Alpha is the top byte, followed by red, green and blue: a=4, r=1, g=2, b=3 gives 0x04010203.
    EXPECT_EQ(LookupCustomColour(0)->m_colour, 0x04010203u);
    // 300 is 0x12C, so 0x2C lands in the red byte, and the three absent attributes count as 0.
    EXPECT_EQ(LookupCustomColour(1)->m_colour, 0x002C0000u);  // 300 keeps its low byte
    CSpawnScreen* s = SpawnScreenTable.Lookup(0);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_angle, 90.5f);
    EXPECT_FLOAT_EQ(s->m_playerPosition.z, 3.0f);
    EXPECT_FLOAT_EQ(s->m_cameraPosition.x, 4.0f);
    EXPECT_FLOAT_EQ(s->m_cameraLookAt.z, 9.0f);
    CSpawnClass* c = LookupSpawnClass(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_skin, 12);
    EXPECT_EQ(c->m_team, 3);
    EXPECT_EQ(c->m_colour, 7);
    // The screen number is stored as given, without a check that it exists: the only screen here
    // has ID 0.
    EXPECT_EQ(c->m_spawnScreen, 1);
    EXPECT_FLOAT_EQ(c->m_position.x, 10.5f);
    EXPECT_FLOAT_EQ(c->m_angle, 180.0f);
    CObjectPool* o = LookupObject(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_model, 1337);
    EXPECT_FLOAT_EQ(o->m_rotation.z, 30.0f);
    // A pickup without attributes: model 0 at the origin.
    CPickupPool* p = LookupPickup(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_model, 0);
    EXPECT_FLOAT_EQ(p->m_position.x, 0.0f);
    EXPECT_EQ(PickupCount(), 1u);
}

// The class attribute is a comma-separated list of IDs and ranges, and the weapon goes to every
// existing class it names.
TEST_F(ContentFile, WeaponClassLists) {
    struct Case {
        const char* weapon;
        std::vector<std::vector<uint8_t>> classes;  // weapons of classes 0..4 afterwards
    };
    // "0,2-4" names 0, 2, 3 and 4, so class 1 stays empty. A reversed range names nothing, and a
    // huge upper end or an ID past the table is harmless to the rest of the list. Model -244 has
    // the low byte 12, a valid weapon, so the range check must come before narrowing to a byte.
    const Case cases[] = {
        {"<weapon class='0,2-4' model='5' ammo='50'/>", {{5}, {}, {5}, {5}, {5}}},
        {"<weapon class='4-2' model='5'/>", {{}, {}, {}, {}, {}}},
        {"<weapon class='0-2147483647' model='3'/>", {{3}, {3}, {3}, {3}, {3}}},
        {"<weapon class='-2' model='3'/>", {{3}, {3}, {3}, {}, {}}},  // "-2" reads as 0..2
        {"<weapon class='1,150,99999' model='3'/>", {{}, {3}, {}, {}, {}}},
        {"<weapon class='0' model='13'/><weapon class='0' model='-1'/><weapon class='0' model='-244'/>",
         {{}, {}, {}, {}, {}}},
        {"<weapon class='' model='3'/><weapon model='3'/>", {{}, {}, {}, {}, {}}},
        {"<weapon class='3' model='1'/><weapon class='3' model='2'/>", {{}, {}, {}, {1, 2}, {}}},
    };
    for (const Case& c : cases) {
        LoadAll(std::string(kFiveClasses) + c.weapon);
        for (size_t id = 0; id < 5; ++id) EXPECT_EQ(WeaponsOf(id), c.classes[id]) << c.weapon << " class " << id;
        // Without this the next five classes would get IDs 5 to 9, and the checks would read the
        // weapons of the previous case.
        ClearContent();
    }
}

TEST_F(ContentFile, WeaponAmmoAndFullSlots) {
    std::string text = "<class/>";
    // Writes models 1 to 12 and then 1 again, thirteen weapons for one class.
    for (int i = 0; i < 13; ++i) text += "<weapon class='0' model='" + std::to_string(1 + i % 12) + "' ammo='77'/>";
    LoadAll(text);
    CSpawnClass* c = LookupSpawnClass(0);
    ASSERT_NE(c, nullptr);
    // Slots fill in document order, so slot 0 holds model 1, slot 1 model 2 and so on, each with
    // its own ammo.
    for (int slot = 0; slot < SPAWN_WEAPON_SLOTS; ++slot) {
        EXPECT_EQ(c->m_weapons[slot], 1 + slot);
        EXPECT_EQ(c->m_ammo[slot], 77);
    }
}

TEST_F(ContentFile, VehiclesModelsColoursAndIslands) {
    LoadAll(
        "<vehicle model='124' x='1'/>"
        "<vehicle model='65626'/>"  // 90 modulo 65536: refused before narrowing
        "<vehicle model='90' x='700' y='2' z='3' angle='45' col1='4' col2='5'/>"
        "<vehicle model='91' x='0' col1='255' col2='3'/>"
        "<vehicle model='92' x='-500' col1='511' col2='6'/>");
    // The refused elements use up no ID: the three accepted vehicles get 0, 1 and 2 in document
    // order.
    ASSERT_EQ(VehicleCount(), 3u);
    CVehiclePool* a = LookupVehicle(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_model, 90);
    EXPECT_EQ(a->m_colour1, 4);
    EXPECT_EQ(a->m_colour2, 5);
    // The status byte follows the spawn x: 700 gives 1, 0 gives 2 and -500 gives 3.
    EXPECT_EQ(a->GetStatusByte(), 1);
    EXPECT_FLOAT_EQ(a->m_spawnPosition.x, 700.0f);
    EXPECT_FLOAT_EQ(a->m_spawnAngle, 45.0f);
    // The colours are kept a second time as spawn colours.
    EXPECT_EQ(a->m_spawnColour2, 5);
    EXPECT_FALSE(a->HasFlag2(VEHICLE_SCRIPT_OWNED));

    CVehiclePool* b = LookupVehicle(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_colour2, 3);
    EXPECT_EQ(b->GetStatusByte(), 2);
    // col1='255' asks for a choice: the primary colour of the pair last picked from the model's
    // set, or a number below 94 when the model has no set. col2 still comes from the file.
    if (CCarColourSet* set = CarColourSetOf(91)) {
        EXPECT_EQ(b->m_colour1, set->primary[set->lastChosenPair]);
    } else {
        EXPECT_LT(b->m_colour1, 94);
    }
    CVehiclePool* c = LookupVehicle(2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_colour1, 255);  // 511 keeps its low byte; only 255 itself asks for a choice
    EXPECT_EQ(c->GetStatusByte(), 3);
}

TEST_F(ContentFile, VehiclesStopAtTheTableSize) {
    std::string text;
    for (int i = 0; i < 2600; ++i) text += "<vehicle model='90'/>";
    LoadContentText(text);
    // The last 100 elements find no free slot. The result is the number of live vehicles, not of
    // elements read.
    EXPECT_EQ(LoadContentVehicles(), 2500);
}

TEST_F(ContentFile, ClearSparesScriptVehiclesAndReloadParsesAgain) {
    LoadAll("<class/><vehicle model='90'/><vehicle model='91'/><object/><pickup/>");
    // Marks one of the two vehicles as owned by a script; it must outlive the clearing and keep
    // its ID.
    LookupVehicle(1)->SetFlag2(VEHICLE_SCRIPT_OWNED, true);
    ClearContent();
    EXPECT_FALSE(ContentLoaded());
    EXPECT_EQ(SpawnClassCount(), 0);
    EXPECT_EQ(VehicleCount(), 1u);
    EXPECT_NE(LookupVehicle(1), nullptr);
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_EQ(PickupCount(), 0u);
    // The loaders give the counts and create nothing without a document.
    EXPECT_EQ(LoadContentVehicles(), 1);
}

TEST_F(ContentFile, ReloadLoadsTheCarColoursAgain) {
    // Puts a palette in place first, so that the reload has one to replace.
    BuildDefaultCarColours();
    const int palette = PaletteCount();
    ASSERT_GT(palette, 0);
    ReloadContent();  // no file here: the palette comes back all the same (built-in or the file)
    EXPECT_GT(PaletteCount(), 0);
    EXPECT_FALSE(ContentLoaded());
}
