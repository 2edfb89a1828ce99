// The weapon, car colour and surface readers over fixtures written with LF and with CR LF line
// ends: the tables they leave, the lines they skip and the built-in data without a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/car_colours.h"
#include "core/data_lines.h"
#include "core/log.h"
#include "core/surface_data.h"
#include "core/weapon_data.h"
#include "world/server_wide.h"

namespace {

// Every LF becomes CR LF.
std::string Crlf(const std::string& text) {
    // Puts a CR before each LF, so "a\n" becomes "a\r\n". The input must have bare LF ends, or a
    // line would get a second CR.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A fixture text as an open file; closed by the destructor.
struct MemFile {
    // For a non-empty text the stream reads straight from `data`, so the string must not be
    // changed or moved while the file is open.
    explicit MemFile(const std::string& text) : data(text) {
        file = fmemopen(data.empty() ? nullptr : &data[0], data.size(), "r");
        if (data.empty()) file = std::tmpfile();
    }
    // The destructor body runs before the members are destroyed, so the stream is closed while its
    // buffer still exists.
    ~MemFile() {
        if (file) std::fclose(file);
    }
    std::string data;
    FILE* file;
};

// The server log in a temporary folder for the life of the test.
class GameDataTest : public ::testing::TestWithParam<bool> {
protected:
    // mkdtemp writes the chosen name over the X's, which is why `dir` is an array and not a
    // pointer to a literal. The log paths and threshold are shared by the whole process, so they
    // are saved before being replaced.
    void SetUp() override {
        char dir[] = "/tmp/qf-data-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_savedServer = ServerLogPath();
        m_savedScript = ScriptLogPath();
        m_savedThreshold = LogThreshold();
        SetLogThreshold(0);
        SetLogPaths(m_dir + "/server.log", m_dir + "/script.log");
    }
    // The log is pointed back at its old paths before the folder goes, and server.log is removed
    // first because rmdir takes only an empty folder. The loaded tables are global too; freeing
    // and resetting them keeps one test's data out of the next.
    void TearDown() override {
        SetLogPaths(m_savedServer, m_savedScript);
        SetLogThreshold(m_savedThreshold);
        std::remove((m_dir + "/server.log").c_str());
        rmdir(m_dir.c_str());
        FreeWeaponData();
        FreeCarColourSets();
        FreePalette();
        ResetSurfaceData();
    }
    // The parameter picks the line ends: true gives CR LF, false leaves LF. Each TEST_P thus
    // checks the same expectations against both forms.
    std::string Fixture(const std::string& lf) const { return GetParam() ? Crlf(lf) : lf; }
    // Reads the file afresh on each call, so it shows what has been logged so far; a file that
    // can't be opened gives an empty string.
    std::string ServerLog() const {
        std::ifstream in(m_dir + "/server.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string m_dir, m_savedServer, m_savedScript;
    int m_savedThreshold = 0;
};

// Builds a full record in field order: range 30.0, fire rate 250, reload 350, clip 12, damage 25
// and so on to model 173 and flags 192. Most numbers differ from their neighbours so that a field
// read out of place shows up.
std::string WeaponLine(const std::string& name, const std::string& type = "INSTANT_HIT") {
    return name + " " + type +
           " 30.0 250 350 12 25 1.5 2.5 3.5 4.5 0.5 0.1 0.2 anim_a anim_b 10.0 20.0 30.0 40.0 173 192\n";
}

}  // namespace

// Of the 300 characters 254 are kept, and the rest is thrown away with the line, so the next read
// gives "next" and not leftover a's. An empty line still counts as a line, and "last" is returned
// although no newline ends it; only the read after it reports the end.
TEST(DataLines, LongLinesAreOneLineAndCrIsDropped) {
    const std::string longLine(300, 'a');
    MemFile f(longLine + "\nnext\r\n\r\nlast");
    char line[DATA_LINE_CHARS + 1];
    ASSERT_TRUE(ReadDataLine(f.file, line, sizeof(line)));
    EXPECT_EQ(std::string(line), std::string(254, 'a'));
    ASSERT_TRUE(ReadDataLine(f.file, line, sizeof(line)));
    EXPECT_STREQ(line, "next");
    ASSERT_TRUE(ReadDataLine(f.file, line, sizeof(line)));
    EXPECT_STREQ(line, "");
    ASSERT_TRUE(ReadDataLine(f.file, line, sizeof(line)));
    EXPECT_STREQ(line, "last");
    EXPECT_FALSE(ReadDataLine(f.file, line, sizeof(line)));
}

// Slots are filled by position in the file, whatever the name. The comment, the blank line and
// ENDWEAPONDATA take no slot, and reading goes on past the latter: the twelve lines after it fill
// the table to its 13 slots, and the fourteenth record is dropped.
TEST_P(GameDataTest, WeaponLinesFillSlotsInLineOrder) {
    std::string text = "# weapon.dat\n\n" + WeaponLine("Uzi") + WeaponLine("Colt45", "melee") + "ENDWEAPONDATA\n";
    for (int i = 0; i < 12; ++i) text += WeaponLine("Shotgun", "PROJECTILE");  // 14 weapon lines in all
    MemFile f(Fixture(text));
    EXPECT_EQ(LoadWeaponDataFrom(f.file), 13);
    EXPECT_EQ(WeaponDataCount(), 13);

    const CWeaponData* uzi = WeaponDataAt(0);
    ASSERT_NE(uzi, nullptr);
    EXPECT_STREQ(uzi->name, "Uzi");
    // The id comes from the name, not the slot: Uzi is in slot 0 and has id 3.
    EXPECT_EQ(uzi->weaponId, 3);
    EXPECT_EQ(uzi->fireType, 1);
    EXPECT_FLOAT_EQ(uzi->range, 30.0f);
    EXPECT_EQ(uzi->fireRate, 250);
    EXPECT_EQ(uzi->reload, 350);
    EXPECT_EQ(uzi->clipAmmo, 12);
    EXPECT_EQ(uzi->damage, 25);
    EXPECT_FLOAT_EQ(uzi->speed, 1.5f);
    EXPECT_FLOAT_EQ(uzi->radius, 2.5f);
    EXPECT_FLOAT_EQ(uzi->lifeSpan, 3.5f);
    EXPECT_FLOAT_EQ(uzi->spread, 4.5f);
    EXPECT_FLOAT_EQ(uzi->fireOffset[0], 0.5f);
    EXPECT_FLOAT_EQ(uzi->fireOffset[2], 0.2f);
    EXPECT_STREQ(uzi->animation1, "anim_a");
    EXPECT_STREQ(uzi->animation2, "anim_b");
    EXPECT_FLOAT_EQ(uzi->animationTimes[3], 40.0f);
    EXPECT_EQ(uzi->modelId, 173);
    EXPECT_EQ(uzi->flags, 192);  // the last field: a CR left on it would still read 192

    const CWeaponData* lower = WeaponDataAt(1);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->fireType, 0);  // "melee" is not a fire type: melee, with the error logged
    EXPECT_NE(ServerLog().find("Error: Unknown Weapon Type."), std::string::npos);
    EXPECT_NE(ServerLog().find("Finished Loading Weapon Info..."), std::string::npos);
    EXPECT_EQ(WeaponDataAt(13), nullptr);
}

// A record may break off anywhere. Fields before the first unreadable one are kept, the others
// hold their starting values, and slots without a line give null.
TEST_P(GameDataTest, ShortWeaponFilesLeaveSlotsEmptyAndFieldsAtTheirStart) {
    MemFile f(Fixture(WeaponLine("Uzi") + WeaponLine("AK47") + "Grenade PROJECTILE 5.0 x\n"));
    EXPECT_EQ(LoadWeaponDataFrom(f.file), 3);
    EXPECT_EQ(WeaponDataAt(5), nullptr);
    const CWeaponData* grenade = WeaponDataAt(2);
    ASSERT_NE(grenade, nullptr);
    EXPECT_FLOAT_EQ(grenade->range, 5.0f);
    EXPECT_EQ(grenade->fireRate, 0);  // "x" does not read: it and every later field keep their start
    EXPECT_EQ(grenade->modelId, -1);
    // The name was read before the line went wrong, so the id is still looked up from it.
    EXPECT_EQ(grenade->weaponId, 11);
}

// The name keeps 31 characters and a terminator. If the tail of the 400 were taken for a line of
// its own, it would fill slot 1 and Uzi would move to slot 2. A name that is not known gets id
// 255.
TEST_P(GameDataTest, OverlongWeaponNameIsCutAndTheRestIsNoLine) {
    MemFile f(Fixture(std::string(400, 'N') + "\n" + WeaponLine("Uzi")));
    EXPECT_EQ(LoadWeaponDataFrom(f.file), 2);
    EXPECT_EQ(std::string(WeaponDataAt(0)->name), std::string(31, 'N'));
    EXPECT_EQ(WeaponDataAt(0)->weaponId, 255);
    EXPECT_STREQ(WeaponDataAt(1)->name, "Uzi");
}

// Palette entries are numbered by accepted lines: "4,5" is too short and "1000,20,x" doesn't read,
// so neither uses up an index and white becomes number 2. The repeated black is kept as an entry
// of its own. After the second "end" nothing more is read, so "9,9,9" adds no colour, and a car
// name that isn't known adds no set.
TEST_P(GameDataTest, PaletteAndCarSetsFromTheFile) {
    const std::string text =
        "# carcols.dat\n"
        "col\n"
        "0,0,0\t\t# black\n"
        "0,0,0\n"
        "4,5\n"
        "1000,20,x\n"
        "245,245,245 # white\n"
        "end\n"
        "car\n"
        "landstal, 4,1 123,1 113,1\n"
        "idaho\n"
        "nosuchcar, 1,1\n"
        "end\n"
        "9,9,9\n";
    MemFile f(Fixture(text));
    LoadCarColoursFrom(f.file);
    EXPECT_EQ(PaletteCount(), 3);
    for (int i = 0; i < 2; ++i) {
        const CCarColour* c = PaletteColourAt(i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->index, static_cast<uint32_t>(i));
        EXPECT_EQ(c->red + c->green + c->blue, 0);
    }
    EXPECT_EQ(PaletteColourAt(2)->green, 245);
    EXPECT_EQ(CarColourSetCount(), 1);
    // "landstal" is model 90 and "idaho" 91. Its line gives the pairs 4/1, 123/1 and 113/1, so
    // index 1 is the middle one.
    const CCarColourSet* set = CarColourSetOf(90);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->pairCount, 3);
    EXPECT_EQ(set->primary[1], 123);
    EXPECT_EQ(set->secondary[1], 1);
    EXPECT_EQ(CarColourSetOf(91), nullptr);  // one field only
}

// The first "end" closes an empty palette part, which is what lets the car lines follow. The
// second landstal line starts the set over: one pair remains, where appending would have left
// four.
TEST_P(GameDataTest, SecondCarLineReplacesTheSet) {
    MemFile f(Fixture("end\nlandstal, 4,1 123,1 113,1\nlandstal, 7,8\nend\n"));
    LoadCarColoursFrom(f.file);
    EXPECT_EQ(CarColourSetCount(), 1);
    const CCarColourSet* set = CarColourSetOf(90);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->pairCount, 1);
    EXPECT_EQ(set->primary[0], 7);
    EXPECT_EQ(set->secondary[0], 8);
}

// The table is five by five, stored row by row, so row r and column c are at 5r + c: the B line
// starts at 5 and the E line fills 20 to 24. The leading letter only labels a line; its position
// sets the row.
TEST_P(GameDataTest, SurfaceLinesFillTheLowerTriangle) {
    {
        // The ";" line takes no row, so X fills row 0, which has just one value in the lower
        // triangle.
        MemFile f(Fixture("; surface.dat\nX 9.0\n"));
        LoadSurfaceDataFrom(f.file);
        EXPECT_FLOAT_EQ(SurfaceTractionAt(0), 9.0f);
        EXPECT_FLOAT_EQ(SurfaceTractionAt(1), 3.6f);
        EXPECT_FLOAT_EQ(SurfaceTractionAt(5), 3.6f);
    }
    // Loading overwrites only the cells it reads, so the first file's 9.0 has to be undone before
    // the second load.
    ResetSurfaceData();
    MemFile f(Fixture("A 9.0\nB 1.5 2.5\nC 1 2 3\nD 1 2 3 4\nE 1 2 3 4 5\nF 7 7 7 7 7\n"));
    LoadSurfaceDataFrom(f.file);
    EXPECT_FLOAT_EQ(SurfaceTractionAt(1), 3.6f);  // the upper triangle keeps its values
    EXPECT_FLOAT_EQ(SurfaceTractionAt(5), 1.5f);
    EXPECT_FLOAT_EQ(SurfaceTractionAt(6), 2.5f);
    EXPECT_FLOAT_EQ(SurfaceTractionAt(24), 5.0f);
    EXPECT_FLOAT_EQ(SurfaceTractionAt(20), 1.0f);  // the sixth line is ignored
    // Index 25 is one past the last cell and reads as 0.
    EXPECT_FLOAT_EQ(SurfaceTractionAt(25), 0.0f);
}

// Bool() runs every TEST_P with false and then true. The lambda's names become part of the test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LineEnds, GameDataTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "CRLF" : "LF"; });

// Without a file each loader falls back on built-in data. This test doesn't use the fixture, so it
// has to free and reset the global tables itself.
TEST(GameDataDefaults, BuiltInTablesWithoutFiles) {
    // The return value counts what was read from the file, so it is 0 although 13 built-in records
    // are in place afterwards.
    EXPECT_EQ(LoadWeaponData("/nonexistent/weapon.dat"), 0);
    EXPECT_EQ(WeaponDataCount(), 13);
    const CWeaponData* grenade = WeaponDataAt(5);
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(grenade->weaponId, 11);
    EXPECT_EQ(grenade->modelId, 170);
    const CWeaponData* colt = WeaponDataAt(2);
    EXPECT_EQ(colt->fireRate, 250);
    EXPECT_EQ(colt->reload, 350);
    EXPECT_EQ(colt->clipAmmo, 12);
    EXPECT_EQ(colt->damage, 25);
    EXPECT_EQ(colt->flags, 192);
    EXPECT_FLOAT_EQ(colt->range, 30.0f);
    EXPECT_EQ(WeaponDataAt(0)->modelId, -1);
    FreeWeaponData();
    EXPECT_EQ(WeaponDataCount(), 0);

    LoadCarColours("/nonexistent/carcols.dat");
    EXPECT_EQ(PaletteCount(), 95);
    EXPECT_EQ(PaletteColourAt(0)->red, 5);
    EXPECT_EQ(PaletteColourAt(2)->blue, 161);
    EXPECT_EQ(PaletteColourAt(94)->green, 255);
    EXPECT_EQ(CarColourSetCount(), 0);
    CCarColourSet* empty = CreateCarColourSet(100);
    ASSERT_NE(empty, nullptr);
    // Nothing has given this set a pair, so the choice is made among none; a plain remainder by
    // the pair count would divide by zero here. The last choice stays 0.
    empty->ChooseRandomPair();
    EXPECT_EQ(empty->lastChosenPair, 0);
    // Vehicle models outside the accepted range get no set: 89 is just below landstal's 90, and
    // 200 is too high.
    EXPECT_EQ(CreateCarColourSet(89), nullptr);
    EXPECT_EQ(CreateCarColourSet(200), nullptr);
    FreeCarColourSets();
    FreePalette();

    ResetSurfaceData();
    // Unlike the weapon loader, this one reports success without a file, and the shared flag is
    // set as well.
    EXPECT_TRUE(LoadSurfaceData("/nonexistent/surface.dat"));
    EXPECT_TRUE(g_serverWide.surfaceLoaded);
    EXPECT_FLOAT_EQ(SurfaceTractionAt(0), 6.0f);
    ResetSurfaceData();
}
