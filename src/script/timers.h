#pragma once
// Script timers: a function of a script called after an interval, once, a number of times or
// for ever, with arguments stored when the timer was made. Entities are stored by ID and looked
// up again at each firing, so a timer never keeps one alive; a timer that holds a player is
// deleted when that player leaves.
//
// Thread: game loop (and main during start-up, before the loop pulses).  Lock: none; the pulse
// runs scripts without the script lock, as every call outside an event does.

#include <cstdint>
#include <vector>

#include "world/entity_table.h"

class CScript;
class CPlayerPool;

enum ScriptTimerArgType : uint32_t {
    TIMER_ARG_NONE = 0,
    TIMER_ARG_INTEGER = 1,
    TIMER_ARG_FLOAT = 2,
    TIMER_ARG_USERPOINTER = 3,
    TIMER_ARG_STRING = 4,
    TIMER_ARG_PLAYER = 5,
    TIMER_ARG_VEHICLE = 6,
    TIMER_ARG_OBJECT = 7,
    TIMER_ARG_PICKUP = 8,
    TIMER_ARG_SOCKET = 9,
};

constexpr uint32_t MAX_TIMER_ARGS = 25;
constexpr size_t MAX_TIMER_FUNC_CHARS = 127;
constexpr size_t MAX_TIMER_STRING_CHARS = 255;

struct CScriptTimerArg {
    ScriptTimerArgType type = TIMER_ARG_NONE;
    union {
        int32_t i;
        float f;
        void* p;
        uint32_t id;  // entities
    } value{};
    char text[MAX_TIMER_STRING_CHARS + 1] = "";
};

class CScriptTimer {
public:
    explicit CScriptTimer(size_t id) : m_id(static_cast<uint32_t>(id)) {}
    ~CScriptTimer();
    CScriptTimer(const CScriptTimer&) = delete;
    CScriptTimer& operator=(const CScriptTimer&) = delete;

    size_t GetId() const { return m_id; }

    // Each is ignored once MAX_TIMER_ARGS arguments are stored.
    void AddArgInteger(int32_t value);
    void AddArgFloat(float value);
    void AddArgUserPointer(void* value);
    void AddArgString(const char* text);  // the first 255 characters
    // Stores his ID and links timer and player both ways.
    void AddArgPlayer(CPlayerPool& player);
    void AddArgVehicle(uint32_t id);
    void AddArgObject(uint32_t id);
    void AddArgPickup(uint32_t id);
    void AddArgSocket(uint32_t id);

    void SetFunction(const char* name);  // the first 127 characters
    void Start() { m_running = true; }
    // Not running, and unlinked from the players among its arguments.
    void Stop();
    void Restart(uint32_t intervalMs);
    void UnlinkPlayers();
    // Not running, unlinked, every argument cleared.
    void Clear();

    uint32_t m_id;
    uint64_t m_lastFireMs = 0;
    uint32_t m_intervalMs = 1000;
    uint32_t m_repeats = 1;  // 0: for ever
    uint32_t m_fired = 0;
    bool m_running = false;
    char m_func[MAX_TIMER_FUNC_CHARS + 1] = "";
    CScriptTimerArg m_args[MAX_TIMER_ARGS];
    uint32_t m_argCount = 0;
    // The script whose function is called; null for a timer made outside any listed script,
    // which counts its repeats but calls nothing.
    CScript* m_owner = nullptr;
    // The script whose record lists the timer (its owner, or the script whose top-level code
    // made it), so the timer goes when that script's VM closes.
    CScript* m_filedIn = nullptr;
    // Players among the arguments; each lists this timer in his m_timers. Valid because a
    // leaving player deletes every timer that lists him before his record is released.
    std::vector<CPlayerPool*> m_players;

private:
    CScriptTimerArg* NextArg(ScriptTimerArgType type);
};

using CScriptTimerTable = CEntityTable<CScriptTimer, MAX_TIMERS, EntityKind::Timer>;
extern CScriptTimerTable ScriptTimerTable;
// Every timer in creation order; the pulse walks it. Room for all 50 is kept, so neither a new
// timer nor the pulse allocates.
extern std::vector<CScriptTimer*> ScriptTimerList;

// A new stopped timer in the lowest free slot, appended to ScriptTimerList; null when all 50
// slots are taken.
CScriptTimer* CreateScriptTimer();
// Files the timer with the script (its ownership record lists it from then on).
void FileScriptTimer(CScriptTimer* timer, CScript* script);
// Removes the timer from the record that lists it, from ScriptTimerList and its slot, then
// clears and frees it. False for null or a timer not in its slot.
bool DeleteScriptTimer(CScriptTimer* timer);
// Every timer that holds the player as an argument is deleted.
void DeletePlayerScriptTimers(CPlayerPool& player);
// The same for the player whose ID that is, found through the timers' links (his record may
// already have left the player table).
void DeletePlayerScriptTimers(uint8_t playerId);
// Deletes every timer (shutdown, tests).
void DeleteAllScriptTimers();

// The timer behind a handle, only while it is the very timer the handle was made for.
CScriptTimer* ResolveScriptTimer(const CEntityHandle& handle);

// Installs the ownership hooks of the timer list and the Timer kind's hooks (live count,
// release at shutdown, the clean-up when a player's ID becomes free). Once at start-up.
void InstallScriptTimers();
