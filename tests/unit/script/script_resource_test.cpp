// Script folders: manifest reading, load order, shared sounds, and names kept inside folders.
#include "script/script_resource.h"

#include <string>
#include <vector>

#include "script/host_api.h"
#include "script/manifest.h"
#include "script_fixture.h"
#include "world/client_files.h"

namespace {

class ScriptResourceTest : public ScriptTest {};

// Case does not matter, but the whole word must match: "y" and "on" are true, while "t" and "onx"
// are false. The null text stands for an attribute that is absent, which reads as false just like
// an empty one.
TEST_F(ScriptResourceTest, ManifestBoolValues) {
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"yes", true}, {"YES", true}, {"1", true}, {"ON", true},   {"true", true}, {"y", true},
                 {"no", false}, {"0", false},  {"", false}, {"onx", false}, {"t", false},   {nullptr, false}};
    for (const Case& c : cases) EXPECT_EQ(ParseManifestBool(c.text), c.value) << (c.text ? c.text : "(absent)");
}

// Dots count only as a whole path component, so "..x.nut" is an ordinary name. A name can be
// refused even if it would resolve inside the folder, as "a\..\b" would to b. The empty name
// passes here, although IsValidScriptFolderName refuses it.
TEST_F(ScriptResourceTest, ContainedNames) {
    struct Case {
        const char* name;
        bool contained;
    } cases[] = {{"main.nut", true},     {"sub/x.nut", true},    {"..x.nut", true},    {"", true},
                 {"../x.nut", false},    {"a/../../x", false},   {"..", false},        {"a\\..\\b", false},
                 {"/etc/passwd", false}, {"\\\\host\\x", false}, {"C:\\x.nut", false}, {"a\nb", false}};
    for (const Case& c : cases) EXPECT_EQ(IsContainedName(c.name), c.contained) << c.name;
}

TEST_F(ScriptResourceTest, OnlyTopLevelElementsAreRead) {
    std::vector<ScriptManifestEntry> entries;
    ASSERT_TRUE(
        ParseScriptManifest("<script file=\"a.nut\" client=\"yes\"/><sound file=\"s.wav\"/>"
                            "<other file=\"x\"/><sprite file=\"p.png\">text</sprite>",
                            entries));
    // Four elements were given, but the unknown one named other is skipped without failing the
    // parse.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].file, "a.nut");
    EXPECT_TRUE(entries[0].client);
    EXPECT_EQ(entries[1].kind, ScriptManifestEntry::SOUND);
    EXPECT_EQ(entries[2].kind, ScriptManifestEntry::SPRITE);
    // The same vector is passed again, so finding it empty also shows that a parse replaces the
    // earlier entries. A wrapping root element is valid input that yields nothing, unlike the
    // truncated and empty texts below, which fail.
    ASSERT_TRUE(ParseScriptManifest("<root><script file=\"a.nut\"/></root>", entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ParseScriptManifest("<script file=\"a.nut\"", entries));
    EXPECT_FALSE(ParseScriptManifest("", entries));
}

TEST_F(ScriptResourceTest, ScriptsLoadInManifestOrderEachAfterTheOnScriptLoadBefore) {
    WriteFile("Scripts/game/Script.xml",
              "<script file=\"one.nut\"/><script file=\"missing.nut\"/><script/>"
              "<script file=\"two.nut\"/><script file=\"ui.nut\" client=\"on\"/>");
    WriteFile("Scripts/game/one.nut", "mark(1); function onScriptLoad() { mark(2); }\n");
    WriteFile("Scripts/game/two.nut", "mark(3); function onScriptLoad() { mark(4); }\n");
    // This text is not valid Squirrel. It does no harm because a client script is only registered
    // and is not run here.
    WriteFile("Scripts/game/ui.nut", "this is a client script");
    CScriptResource* r = LoadScriptFolder("game");
    ASSERT_NE(r, nullptr);
    // Running all top-level code before the handlers would give 1, 3, 2, 4. The order here lets
    // two.nut rely on what one.nut's onScriptLoad set up.
    EXPECT_EQ(g_marks, std::vector<int>({1, 2, 3, 4}));
    // The missing file and the element without a file name are skipped, and the entries after them
    // still load.
    ASSERT_EQ(r->scripts.size(), 2u);
    EXPECT_STREQ(r->scripts[0]->Path(), "Scripts/game/one.nut");
    ASSERT_EQ(r->clientScripts.size(), 1u);
    EXPECT_STREQ(ClientScriptTable.ResolveExact(r->clientScripts[0])->m_file, "ui.nut");
    EXPECT_EQ(FindScriptResource("game"), r);
    // Folder names are compared with case.
    EXPECT_EQ(FindScriptResource("Game"), nullptr);
}

// A manifest that cannot be read or parsed gives no resource at all. One that parses but has no
// usable top-level element still gives a resource, only an empty one, so callers can't take a
// non-null result to mean that a script ran.
TEST_F(ScriptResourceTest, MissingOrBrokenManifestLoadsNothing) {
    WriteFile("Scripts/broken/Script.xml", "<script file=");
    EXPECT_EQ(LoadScriptFolder("broken"), nullptr);
    EXPECT_EQ(LoadScriptFolder("absent"), nullptr);
    EXPECT_EQ(ScriptResourceCount(), 0);
    WriteFile("Scripts/wrapped/Script.xml", "<scripts><script file=\"a.nut\"/></scripts>");
    WriteFile("Scripts/wrapped/a.nut", "mark(1);\n");
    CScriptResource* r = LoadScriptFolder("wrapped");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->scripts.empty());
    EXPECT_TRUE(g_marks.empty());
}

TEST_F(ScriptResourceTest, NamesOutsideTheFolderAreRefused) {
    // The files that the bad names point to really exist: from Scripts/evil, "../../secret.nut" is
    // this one. A missing file therefore can't be the reason it is skipped, and running it would
    // add 99 to the marks.
    WriteFile("secret.nut", "mark(99);\n");
    WriteFile("Sounds/ok.wav", "RIFF");
    WriteFile("passwd", "x");
    WriteFile("Scripts/evil/Script.xml",
              "<script file=\"../../secret.nut\"/><script file=\"/tmp/x.nut\" client=\"1\"/>"
              "<sound file=\"../passwd\"/><sound file=\"ok.wav\"/><sprite file=\"../../../passwd\"/>"
              "<script file=\"good.nut\"/>");
    WriteFile("Scripts/evil/good.nut", "mark(1);\n");
    CScriptResource* r = LoadScriptFolder("evil");
    ASSERT_NE(r, nullptr);
    // Each refused entry is dropped on its own, so good.nut, last in the manifest, still runs.
    EXPECT_EQ(g_marks, std::vector<int>({1}));
    EXPECT_TRUE(r->clientScripts.empty());
    ASSERT_EQ(r->sounds.size(), 1u);
    EXPECT_STREQ(SoundTable.ResolveExact(r->sounds[0])->m_file, "ok.wav");
    EXPECT_TRUE(r->sprites.empty());
    // Folder names given to load must stay inside Scripts/ too.
    WriteFile("Other/Script.xml", "<script file=\"a.nut\"/>");
    EXPECT_EQ(LoadScriptFolder("../Other"), nullptr);
    EXPECT_FALSE(IsValidScriptFolderName("/abs"));
    EXPECT_FALSE(IsValidScriptFolderName(""));
    EXPECT_TRUE(IsValidScriptFolderName("game"));
}

// A sound that is already registered stays with the folder that named it first, so b loads with no
// sounds of its own. Ownership decides who removes it: deleting b leaves the total at 2, one sound
// and one sprite, and deleting a takes it to 0.
TEST_F(ScriptResourceTest, FirstFolderOwnsASharedSound) {
    WriteFile("Sounds/bang.wav", "RIFF");
    WriteFile("Scripts/a/Script.xml", "<sound file=\"bang.wav\"/><sprite file=\"logo.png\"/>");
    WriteFile("Scripts/a/Sprites/logo.png", "PNG");
    WriteFile("Scripts/b/Script.xml", "<sound file=\"bang.wav\"/>");
    CScriptResource* a = LoadScriptFolder("a");
    CScriptResource* b = LoadScriptFolder("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->sounds.size(), 1u);
    EXPECT_EQ(b->sounds.size(), 0u);
    ASSERT_EQ(a->sprites.size(), 1u);
    EXPECT_STREQ(SpriteTable.ResolveExact(a->sprites[0])->m_folder, "Scripts/a/Sprites/");
    EXPECT_STREQ(SpriteTable.ResolveExact(a->sprites[0])->m_scriptName, "a");
    EXPECT_EQ(SoundCount() + SpriteCount(), 2u);
    DeleteScriptResource(b);
    EXPECT_EQ(SoundCount() + SpriteCount(), 2u);
    DeleteScriptResource(a);
    EXPECT_EQ(SoundCount() + SpriteCount(), 0u);
}

// A second load of a folder makes a new resource with its own VM, and lookup by name keeps
// returning the first. Both handlers run once per copy, which gives two marks of 1 and then two of
// 2.
TEST_F(ScriptResourceTest, SameFolderTwiceRunsSeparateScripts) {
    WriteFile("Scripts/g/Script.xml", "<script file=\"m.nut\"/>");
    WriteFile("Scripts/g/m.nut", "function onScriptLoad() { mark(1); } function onScriptUnload() { mark(2); }\n");
    CScriptResource* first = LoadScriptFolder("g");
    CScriptResource* second = LoadScriptFolder("g");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->scripts[0]->VM(), second->scripts[0]->VM());
    EXPECT_EQ(FindScriptResource("g"), first);
    // The pointers first and second must not be used after this call.
    UnloadAllScriptResources();
    EXPECT_EQ(g_marks, std::vector<int>({1, 1, 2, 2}));
    EXPECT_EQ(ScriptResourceCount(), 0);
    EXPECT_EQ(ScriptList().Size(), 0u);
}

}  // namespace
