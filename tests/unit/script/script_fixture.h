#pragma once
// A temporary working folder with its own logs, a natives registrar with a few test natives,
// and fake entity hooks that count references, for tests of the script host.

#include <gtest/gtest.h>
#include <squirrel.h>

#include <map>
#include <string>
#include <vector>

#include "script/script.h"
#include "script/script_entity.h"

// Entities kept by reference count, as the tables do: the table holds one reference, pins add
// more, and an entity whose count drops to 0 is destroyed.
class CFakeEntityHooks : public IScriptEntityHooks {
public:
    struct Entity {
        int refs = 0;
        bool destroyed = false;
    };
    void Create(const ScriptEntityRef& ref) { m_entities[Key(ref)] = Entity{1, false}; }
    // The table lets go of it; it lives on while pinned.
    void Delete(const ScriptEntityRef& ref);
    int Refs(const ScriptEntityRef& ref) const;
    bool Destroyed(const ScriptEntityRef& ref) const;

    bool Pin(const ScriptEntityRef& ref) override;
    void Unpin(const ScriptEntityRef& ref) override;
    bool PushInstance(HSQUIRRELVM vm, const ScriptEntityRef& ref) override;

private:
    static uint64_t Key(const ScriptEntityRef& r) {
        return ((uint64_t)r.kind << 40) | ((uint64_t)(r.owner & 0xff) << 32) | r.id;
    }
    std::map<uint64_t, Entity> m_entities;
    std::map<uint64_t, bool> m_removed;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the temporary folder (parents created); returns its path.
    std::string WriteFile(const std::string& relative, const std::string& text);
    // A script from source text, appended to ScriptList.
    CScript* Load(const std::string& name, const std::string& source);
    // Calls fn() and returns its result as text ("null" for null, "ERR:<message>" when the
    // snippet threw inside the try the caller wrote).
    std::string CallText(CScript* script, const char* fn);
    // Runs body as the body of a function of the script (not top-level code), with the VM's
    // last error cleared first: its result as CallText gives it, "ERR" when it does not compile.
    std::string Exec(CScript* script, const std::string& body);
    std::string ReadScriptLog();

    std::string m_dir;
    std::string m_oldDir;
    std::vector<CScript*> m_scripts;
    CFakeEntityHooks m_hooks;
};

// The script VM's last error as text, "" when it is not a string.
std::string LastErrorText(CScript* script);

// What test natives recorded: mark(n) appends n.
extern std::vector<int> g_marks;
extern CFakeEntityHooks* g_fakeHooks;
// The class that test natives and the fake hooks instantiate.
extern const struct ScriptClassDecl g_widgetDecl;
