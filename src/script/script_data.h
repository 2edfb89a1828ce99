#pragma once
// The script data store: named text values kept for all scripts together and mirrored to
// every client. Data belong to no script: they survive unloading and reloading scripts and
// are freed at shutdown. The slot of a datum is the ID clients know it by.
//
// Thread: the thread that runs scripts (game loop; main during start-up) and the game loop's
// handlers.  Lock: none of its own.

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t MAX_SCRIPT_DATA = 65535;
constexpr size_t MAX_SCRIPT_DATUM_NAME = 127;
constexpr size_t MAX_SCRIPT_DATUM_VALUE = 255;

struct CScriptDatum {
    uint32_t id = 0;
    char name[MAX_SCRIPT_DATUM_NAME + 1] = "";
    char value[MAX_SCRIPT_DATUM_VALUE + 1] = "";
};

// A new datum in the lowest free slot with the first 127 characters of the name and the
// first 255 of the value; null when every slot is taken or memory runs out.
CScriptDatum* CreateScriptDatum(const char* name, const char* value);
// The first datum in slot order whose name equals the text exactly.
CScriptDatum* FindScriptDatum(std::string_view name);
// The datum in a slot below 65535, else null.
CScriptDatum* LookupScriptDatum(size_t id);
// Replaces the value (first 255 characters).
void SetScriptDatumValue(CScriptDatum* datum, const char* value);
// Empties its slot and frees it. False for null or a datum not in its slot.
bool DeleteScriptDatum(CScriptDatum* datum);
size_t ScriptDataCount();
// The lowest slot a new datum would take (65535 when none is free).
size_t ScriptDataHint();
// Visits the data in slot order.
template <typename F>
void ForEachScriptDatum(F&& f) {
    const size_t live = ScriptDataCount();
    size_t seen = 0;
    for (size_t id = 0; id < MAX_SCRIPT_DATA && seen < live; ++id) {
        if (CScriptDatum* datum = LookupScriptDatum(id)) {
            ++seen;
            f(*datum);
        }
    }
}
// Frees every datum (shutdown, tests).
void ReleaseAllScriptData();
