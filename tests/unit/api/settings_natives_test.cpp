// The settings natives as a script sees them: what each setter stores, what it refuses, and
// the VM's argument checks. No network runs, so nothing is sent.
#include <gtest/gtest.h>

#include <string>

#include "api/native_registry.h"
#include "api/script_api.h"
#include "core/settings.h"
#include "net/masterlist.h"
#include "script/binding.h"
#include "script_vm_fixture.h"

namespace {

struct Case {
    const char* code;
    bool ok;
    const char* text;  // result, or the script error's start
};

// The natives write straight into the process-wide g_settings and g_startup, and the tests edit
// both by hand, so SetUp keeps copies and TearDown puts them back. The fixture owns the heap copy
// of the settings and deletes it once it is restored.
class SettingsNativesTest : public NativesVMTest {
protected:
    void SetUp() override {
        m_savedSettings = new CServerSettings(g_settings);
        m_savedStartup = g_startup;
        NativesVMTest::SetUp();
    }
    void TearDown() override {
        NativesVMTest::TearDown();
        // A successful SetPort can leave the master list announce running, which would otherwise
        // carry over into the next test.
        StopMasterListAnnounce();
        g_settings = *m_savedSettings;
        delete m_savedSettings;
        g_startup = m_savedStartup;
    }

    // Hides the inherited RunCases for this file's own Case type. The VM's last error is neither
    // cleared nor compared here.
    void RunCases(const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            const bool ok = m_vm.Run(c.code);
            EXPECT_EQ(ok, c.ok) << c.code << " -> " << (ok ? m_vm.m_result : m_vm.m_error);
            const std::string got = ok ? m_vm.m_result : m_vm.m_error;
            // A result must match exactly. For an error, rfind from position 0 can match at the
            // very start or not at all, so the text needs to be just the beginning of the message.
            if (c.ok)
                EXPECT_EQ(got, c.text) << c.code;
            else
                EXPECT_EQ(got.rfind(c.text, 0), 0u) << c.code << " -> " << got;
        }
    }

    CServerSettings* m_savedSettings = nullptr;
    CStartupOptions m_savedStartup;
};

}  // namespace

TEST_F(SettingsNativesTest, NamesPasswordAndRules) {
    // A suffix would take room from the name, and the cases below expect the full 127 characters.
    g_startup.name_suffix[0] = '\0';
    const std::string name200(200, 'n');
    // 60 characters, of which the first 49 are kept, so none of the digits may show up in
    // GetPassword.
    const std::string pass60 = std::string(49, 'p') + "0123456789a";
    const std::string text = "SetServerName(\"" + name200 + "\"); return GetServerName().len()";
    const std::string pass = "SetPassword(\"" + pass60 + "\"); return GetPassword()";
    const std::string kept49(49, 'p');
    const std::string kept127(127, 'n');
    // Settings persist from case to case: the last one still reads the 127 letters stored by the
    // first, which shows that the refused SetServerName calls changed nothing. The 40-digit map
    // name is cut to 31. "none" clears the password, but "None" is stored, as the letter case
    // counts.
    const Case cases[] = {
        {text.c_str(), true, "127"},
        {"return SetMapName(\"0123456789012345678901234567890123456789\") + \" \" + GetMapName()", true,
         "true 0123456789012345678901234567890"},
        {"SetGamemodeName(\"Race\"); return GetGamemodeName()", true, "Race"},
        {pass.c_str(), true, kept49.c_str()},
        {"SetPassword(\"none\"); return GetPassword() + \"|\"", true, "|"},
        {"SetPassword(\"None\"); return GetPassword()", true, "None"},
        {"SetPassword(\"\"); return GetPassword() + \"|\"", true, "|"},
        {"return GetMTUSize()", true, "576"},
        {"return GetPlayers() + GetPlayerCount()", true, "0"},
        {"return SetServerRule(\"motd\", \"hi\")", true, "true"},
        // The VM's checks: a setter gets exactly its arguments of its types.
        {"return SetServerName()", false, "wrong number of parameters"},
        {"return SetServerName(1)", false, "parameter 1 has an invalid type"},
        {"return SetServerRule(\"a\")", false, "wrong number of parameters"},
        {"return GetServerName(1, 2)", true, kept127.c_str()},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
    // The last password set was "", so the flag must be off again.
    EXPECT_TRUE(g_settings.password_flag == false);
}

TEST_F(SettingsNativesTest, NameSuffixIsKept) {
    CopyBounded(g_startup.name_suffix, sizeof g_startup.name_suffix, "ab");
    // The name is cut to make room for the suffix: 123 letters, a space and "ab" give 126
    // characters.
    const std::string code = "SetServerName(\"" + std::string(127, 'x') + "\"); return GetServerName()";
    ASSERT_TRUE(m_vm.Run(code));
    EXPECT_EQ(m_vm.m_result, std::string(123, 'x') + " ab");
}

TEST_F(SettingsNativesTest, LimitsAndPortRefuseValuesOutsideTheirField) {
    // This is the ceiling for SetMaxPlayers: 200 is lowered to 128 and still gives true, while -1
    // is refused and leaves the 10 set below.
    g_startup.max_players = 128;
    g_startup.port_override = 0;
    g_settings.max_players = 10;
    const Case cases[] = {
        {"return SetMaxPlayers(-1) + \" \" + GetMaxPlayers()", true, "false 10"},
        {"return SetMaxPlayers(200) + \" \" + GetMaxPlayers()", true, "true 128"},
        {"return SetMaxPlayers(5) + \" \" + GetMaxPlayers()", true, "true 5"},
        {"return SetMaxPlayers(1.5)", false, "parameter 1 has an invalid type"},
        {"return SetPort(70000) + \" \" + GetPort()", true, "false 2301"},
        {"return SetPort(-1) + \" \" + GetPort()", true, "false 2301"},
        {"return SetPort(7000) + \" \" + GetPort()", true, "true 7000"},
        {"return SetPort(65535) + \" \" + GetPort()", true, "true 65535"},
    };
    // The cases are plain text until RunCases, so this is still in time; both refused ports must
    // leave 2301 in place.
    g_settings.listen_port = 2301;
    RunCases(cases, sizeof cases / sizeof cases[0]);
    EXPECT_TRUE(MasterListAnnounceRunning());  // SetPort starts it whatever "announce" says
}

TEST_F(SettingsNativesTest, PortFromTheCommandLineWins) {
    // With an override set, SetPort reports true but the port stays at 5000.
    g_startup.port_override = 5000;
    g_settings.listen_port = 5000;
    ASSERT_TRUE(m_vm.Run("return SetPort(7000) + \" \" + GetPort()"));
    EXPECT_EQ(m_vm.m_result, "true 5000");
}

TEST_F(SettingsNativesTest, RuleTableFullGivesFalse) {
    // An empty key marks a free entry, so this clears the table. The snippet then fills 128
    // entries in order, which puts "k5" at index 5. Setting "k5" again replaces its value even in
    // a full table; the new key "more" finds no room.
    for (auto& rule : g_settings.server_rule) rule.key[0] = '\0';
    ASSERT_TRUE(
        m_vm.Run("local r = true; for (local i = 0; i < 128; ++i) r = r && SetServerRule(\"k\" + i, \"v\"); "
                 "return r + \" \" + SetServerRule(\"k5\", \"again\") + \" \" + SetServerRule(\"more\", \"x\")"));
    EXPECT_EQ(m_vm.m_result, "true true false");
    EXPECT_STREQ(g_settings.server_rule[5].value, "again");
}
