// The client file tables, the script folders filing into them, the content list built from
// them, and the Sound class with the sound natives in real script VMs.
#include "world/client_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SuperFastHash.h"
#include "api/script_api.h"
#include "net/codec.h"
#include "net/family_content.h"
#include "script/script.h"
#include "script/script_resource.h"
#include "script_fixture.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"

namespace {

// The length goes in twice, as the byte count and as the value the hash starts from. The hashes of
// the records are compared with this, so a different starting value here would make each of those
// checks fail for non-empty files.
uint32_t HashOf(const std::string& text) {
    return SuperFastHashIncremental(text.data(), static_cast<int>(text.size()), static_cast<unsigned>(text.size()));
}

class ClientFilesTest : public ScriptTest {
protected:
    // The counts are checked after the base class has torn down but before ReleaseAllEntityKinds;
    // the other way round the check would pass whatever had been left behind. A test that
    // allocates sounds, sprites or client scripts itself therefore has to release them before it
    // ends.
    void TearDown() override {
        ScriptTest::TearDown();
        EXPECT_EQ(SoundTable.Count() + SpriteTable.Count() + ClientScriptTable.Count(), 0u);
        ReleaseAllEntityKinds();
    }

    // The bytes are copied out because the writer, and with it the buffer GetData points to, ends
    // with this function.
    static std::vector<uint8_t> ContentList() {
        CBitWriter w;
        WriteContentList(w, ESend::ContentListToPlayer);
        return std::vector<uint8_t>(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
    }
};

TEST_F(ClientFilesTest, RecordsCompleteWhenFolderAndFileAreSet) {
    WriteFile("Scripts/f/ui.nut", "client");
    WriteFile("Sounds/a.wav", "RIFFdata");
    // A client script gets its file name at allocation, so SetFolder is the step that completes
    // it. The folder is taken below Scripts, giving Scripts/f/ui.nut, and the hash covers the
    // content of the file, not its path.
    CClientScript* cs = AllocateClientScript("ui.nut");
    ASSERT_NE(cs, nullptr);
    cs->SetFolder("f");
    EXPECT_TRUE(cs->m_exists);
    EXPECT_EQ(cs->m_hash, HashOf("client"));
    CClientScript* missing = AllocateClientScript("gone.nut");
    missing->SetFolder("f");
    // A missing file still leaves a record, marked by m_exists. The hash alone can't tell the two
    // cases apart, since an empty file hashes to 0 as well.
    EXPECT_FALSE(missing->m_exists);
    EXPECT_EQ(missing->m_hash, 0u);

    // File before folder computes nothing until the folder comes; either order ends the same.
    CSound* fileFirst = AllocateSound();
    fileFirst->SetFile("a.wav");
    EXPECT_FALSE(fileFirst->m_exists);
    fileFirst->SetFolder("Sounds");
    CSound* folderFirst = AllocateSound();
    folderFirst->SetFolder("Sounds");
    folderFirst->SetFile("a.wav");
    for (CSound* s : {fileFirst, folderFirst}) {
        EXPECT_TRUE(s->m_exists);
        EXPECT_EQ(s->m_hash, HashOf("RIFFdata"));
    }
    // Two records now name the same file. The lookup gives the one allocated first and compares
    // case, while the count takes both.
    EXPECT_EQ(FindSoundByFile("a.wav"), fileFirst);
    EXPECT_EQ(FindSoundByFile("A.wav"), nullptr);
    EXPECT_EQ(CountAvailableSounds(), 2u);

    // A directory is no file.
    WriteFile("Sounds/dir.wav/x", "");
    CSound* dir = AllocateSound();
    dir->SetFolder("Sounds");
    dir->SetFile("dir.wav");
    EXPECT_FALSE(dir->m_exists);
    // Three sounds are allocated by now, but the count takes those whose file was found, so the
    // directory does not raise it.
    EXPECT_EQ(CountAvailableSounds(), 2u);

    CCustomColour* colour = AllocateCustomColour();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->m_colour, 0xFF000000u);
    // These records were allocated by the test and not by loading a folder, so they are released
    // here, ahead of the empty-table check in TearDown.
    ReleaseAllEntityKinds();
}

TEST_F(ClientFilesTest, FreedSlotsAreReused) {
    CSound* sounds[10];
    for (CSound*& s : sounds) s = AllocateSound();
    // The ten sounds hold IDs 0 to 9. Deleting the fourth leaves a hole at 3, and the next
    // allocation fills that hole instead of taking 10.
    EXPECT_TRUE(DeleteSound(sounds[3]));
    CSound* again = AllocateSound();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetId(), 3u);
    // An ID without a record gives null, so callers can look up a number that came from outside
    // without checking it first.
    EXPECT_EQ(LookupSound(1000), nullptr);
    EXPECT_EQ(LookupClientScript(250), nullptr);
    ReleaseAllSounds();
    EXPECT_EQ(SoundCount(), 0u);
}

TEST_F(ClientFilesTest, EmptyContentList) {
    // 137 = 1000 1001; sub-ID 0 as c8 is the bit 1 and 0000 0000 packed, cuint 0 likewise.
    EXPECT_EQ(ContentList(), std::vector<uint8_t>({0x89, 0x84, 0x00}));
}

TEST_F(ClientFilesTest, ContentListOrderAndChecksums) {
    WriteFile("Sounds/s1.wav", "sound one");
    WriteFile("Scripts/pack/Sprites/logo.png", "PNGbytes");
    WriteFile("Scripts/pack/ui.nut", "");
    // The client script is named first here but is expected last in the message: the list goes by
    // kind, sounds, then sprites, then client scripts. The file s0.wav is named without being
    // written.
    WriteFile("Scripts/pack/Script.xml",
              "<script file=\"ui.nut\" client=\"yes\"/><sound file=\"s0.wav\"/><sound file=\"s1.wav\"/>"
              "<sprite file=\"logo.png\"/>");
    ASSERT_NE(LoadScriptFolder("pack"), nullptr);
    const std::vector<uint8_t> bytes = ContentList();
    CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.ReadUInt8(), 137);
    EXPECT_EQ(r.ReadC8(), 0);
    ASSERT_EQ(r.ReadCompactUInt(), 3u);
    // s0 is missing: no record, so s1 is sound 0.
    EXPECT_EQ(r.ReadC8(), CONTENT_SOUND);
    // IDs count separately for each kind, which is why the sound, the sprite and the client script
    // below are all 0. The kind read just before is needed to tell them apart.
    EXPECT_EQ(r.ReadCompactId(), 0);
    EXPECT_EQ(r.ReadString(64), "s1.wav");
    EXPECT_EQ(r.ReadUInt32(), HashOf("sound one"));
    EXPECT_EQ(r.ReadC8(), CONTENT_SPRITE);
    EXPECT_EQ(r.ReadCompactId(), 0);
    // A sprite sends its folder before its file. The client script below does the reverse, file
    // first and then folder, so the two records can't share one reading order.
    EXPECT_EQ(r.ReadString(128), "pack");
    EXPECT_EQ(r.ReadString(64), "logo.png");
    EXPECT_EQ(r.ReadUInt32(), HashOf("PNGbytes"));
    EXPECT_EQ(r.ReadC8(), CONTENT_CLIENT_SCRIPT);
    EXPECT_EQ(r.ReadCompactId(), 0);
    EXPECT_EQ(r.ReadString(128), "ui.nut");
    EXPECT_EQ(r.ReadString(64), "pack");
    EXPECT_EQ(r.ReadUInt32(), 0u);  // the hash of an empty file
    EXPECT_FALSE(r.IsShort());
    // The read offset is in bits. Rounded up to bytes it must meet the end of the message exactly,
    // which shows that no further byte follows the last record.
    EXPECT_EQ((r.GetReadOffset() + 7) / 8, bytes.size());
}

TEST_F(ClientFilesTest, OverLongNamesAreRefusedAndUnloadFreesIds) {
    // These lengths are the ones refused below: 32 characters for a client script's folder, 60 + 4
    // = 64 for a sound's file, and 8 + 111 + 9 = 128 for the sprite path "Scripts/", folder,
    // "/Sprites/".
    const std::string folder32(32, 'c'), sound64 = std::string(60, 'n') + ".wav", folder111(111, 'p');
    WriteFile("Scripts/" + folder32 + "/ui.nut", "x");
    WriteFile("Scripts/" + folder32 + "/Script.xml", "<script file=\"ui.nut\" client=\"1\"/>");
    WriteFile("Sounds/" + sound64, "x");
    WriteFile("Sounds/ok.wav", "x");
    WriteFile("Scripts/s/Script.xml", "<sound file=\"" + sound64 + "\"/><sound file=\"ok.wav\"/>");
    WriteFile("Scripts/" + folder111 + "/Sprites/p.png", "x");
    WriteFile("Scripts/" + folder111 + "/Script.xml", "<sprite file=\"p.png\"/>");
    ASSERT_NE(LoadScriptFolder(folder32.c_str()), nullptr);
    CScriptResource* s = LoadScriptFolder("s");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(LoadScriptFolder(folder111.c_str()), nullptr);
    // A refused name costs its own record and nothing more. The three folders still load, and the
    // one sound counted is ok.wav, listed after the refused name in the same Script.xml.
    EXPECT_EQ(ClientScriptCount(), 0u);
    EXPECT_EQ(SoundCount(), 1u);
    EXPECT_EQ(SpriteCount(), 0u);
    std::ifstream in(m_dir + "/ServerLog.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log quotes the name in full. For the sprite that is the whole folder path, not the
    // folder name given to LoadScriptFolder.
    for (const std::string& name : {folder32, sound64, "Scripts/" + folder111 + "/Sprites/"})
        EXPECT_NE(log.find("\"" + name + "\" is too long, not loaded"), std::string::npos) << name;

    // Unloading a folder frees its IDs for the next one.
    DeleteScriptResource(s);
    WriteFile("Sounds/new.wav", "x");
    WriteFile("Scripts/t/Script.xml", "<sound file=\"new.wav\"/>");
    CScriptResource* t = LoadScriptFolder("t");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->sounds.size(), 1u);
    // The sound ok.wav was the sole one and held ID 0; its folder is gone, so new.wav starts at 0
    // again.
    EXPECT_EQ(t->sounds[0].id, 0);
}

// ---- the Sound class and the sound natives ----------------------------------------------------

class SoundClassTest : public ClientFilesTest {
protected:
    // The player is allocated in slot 0, which is what FindPlayer(0) in the scripts below relies
    // on.
    void SetUp() override {
        ClientFilesTest::SetUp();
        InstallScriptApi();
        AllocatePlayer(0)->SetName("Abel");
    }
};

TEST_F(SoundClassTest, FindSoundAndTheMethods) {
    WriteFile("Sounds/beep.wav", "RIFF");
    WriteFile("Scripts/snd/Script.xml", "<script file=\"main.nut\"/><sound file=\"beep.wav\"/>");
    // The "unset" start value separates a handler that never ran from a lookup that found nothing,
    // which leaves null.
    WriteFile("Scripts/snd/main.nut",
              "seenAtLoad <- \"unset\";\n"
              "function onScriptLoad() { seenAtLoad = FindSound(\"beep.wav\"); }\n");
    CScriptResource* folder = LoadScriptFolder("snd");
    ASSERT_NE(folder, nullptr);
    CScript* main = folder->scripts.at(0);
    EXPECT_EQ(Exec(main, "return seenAtLoad;"), "null");  // sounds are filed after the scripts load

    // A null lastError skips the check of the error text, for the bodies that catch an exception.
    // PlaySuspectLastSeen has three outcomes for a wrong call to keep apart: two numbers after the
    // player return false, while a single value there must be a Vector and anything else throws.
    struct Case {
        const char* body;
        const char* result;
        const char* lastError;
    } cases[] = {
        {"return typeof FindSound(\"beep.wav\");", "Sound", ""},
        {"return FindSound(\"BEEP.wav\");", "null", ""},
        {"return FindSound(\"\");", "null", ""},
        {"return FindSound(\"beep.wav\", 1);", "null", ""},
        {"return FindSound(5.0);", "null", ""},
        {"return FindSound(true);", "null", ""},
        {"return typeof FindSound(0);", "Sound", ""},
        {"return FindSound(65536) != null;", "true", ""},  // low 16 bits: ID 0
        {"return FindSound(1000);", "null", ""},
        {"return FindSound(0).Play(FindPlayer(0));", "true", ""},
        {"return FindSound(0).Open(FindPlayer(0));", "true", ""},
        {"return PlayFrontEndTrack(FindPlayer(0), -1);", "true", ""},
        {"return StopFrontEndTrack(FindPlayer(0));", "true", ""},
        {"return PlayFrontEndSound(FindPlayer(0), 3);", "true", ""},
        {"return PlaySuspectLastSeen(FindPlayer(0), 1, 2, 3);", "true", ""},
        {"return PlaySuspectLastSeen(FindPlayer(0), Vector(1.0, 2.0, 3.0));", "true", ""},
        {"return PlaySuspectLastSeen(FindPlayer(0), 1, 2);", "false", ""},
        {"try { FindSound(0).Play(Vector()); } catch (e) { return e; }", "invalid instance type", nullptr},
        {"try { PlaySuspectLastSeen(FindPlayer(0), 1); } catch (e) { return e; }", "invalid instance type", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Exec(main, c.body), c.result) << c.body;
        if (c.lastError) EXPECT_EQ(LastErrorText(main), c.lastError) << c.body;
    }

    // A player who left.
    ASSERT_EQ(Exec(main, "kept <- FindPlayer(0); keptSound <- FindSound(0); return true;"), "true");
    // The script keeps its player object while the player itself goes away. Calls with such an
    // object must return false and not throw; the Sound method also leaves an error text naming
    // itself.
    ReleaseAllPlayers();
    EXPECT_EQ(Exec(main, "return keptSound.Play(kept);"), "false");
    EXPECT_EQ(LastErrorText(main), "Sound::Play - Player not found");
    EXPECT_EQ(Exec(main, "return PlayFrontEndSound(kept, 1);"), "false");
}

TEST_F(SoundClassTest, KeptSoundIsRefusedAfterItsFolderUnloads) {
    WriteFile("Sounds/one.wav", "1");
    WriteFile("Sounds/two.wav", "2");
    WriteFile("Scripts/a/Script.xml", "<sound file=\"one.wav\"/>");
    WriteFile("Scripts/b/Script.xml", "<sound file=\"two.wav\"/>");
    // The keeper script is loaded on its own, outside both folders, so that unloading the first
    // folder leaves it and its kept object in place.
    CScript* keeper = Load("keeper.nut", "");
    CScriptResource* a = LoadScriptFolder("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(Exec(keeper, "kept <- FindSound(\"one.wav\"); return kept.Play(FindPlayer(0));"), "true");
    DeleteScriptResource(a);
    // The second folder loads after the first is gone, so that two.wav gets the freed ID 0. With
    // both loaded it would take another ID and the test would prove nothing.
    ASSERT_NE(LoadScriptFolder("b"), nullptr);
    ASSERT_EQ(Exec(keeper, "return typeof FindSound(0);"), "Sound");  // two.wav took ID 0
    // ID 0 is valid again but belongs to another sound. The kept object must be refused and must
    // not play two.wav, so checking that its ID is in use is not enough.
    EXPECT_EQ(Exec(keeper, "return kept.Play(FindPlayer(0));"), "false");
    EXPECT_EQ(LastErrorText(keeper), "");
}

}  // namespace
