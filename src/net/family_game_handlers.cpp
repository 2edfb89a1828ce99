/*
 * Binds the sub-IDs of family 127 to handlers that run only for an accepted connection, and turns
 * chat and command text into script events. A chat or command handler reads a bounded string and
 * passes it to its Process... twin, which caps it again, prints a sanitised copy and raises the
 * event with the raw text. Chat and "me" lines reach other players only after their event has
 * returned true and the sender still holds his slot.
 */
#include "net/family_game_handlers.h"

#include <cstdio>

#include "core/log.h"
#include "core/settings.h"
#include "net/codec.h"
#include "net/family_game.h"
#include "net/family_lists.h"
#include "net/list_budget.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/player_pool.h"

namespace {

// The colour of a "me" action line.
const SMessageColour ACTION_COLOUR = {238, 130, 238, 255};

const CHandlerRow kGameMessageRows[] = {
    HANDLER_ROW(GAME_SCRIPT_DATA_LIST, ConnState::Accepted, HandleScriptDataRequest),
    HANDLER_ROW(GAME_PING_LIST, ConnState::Accepted, HandlePingListRequest),
    HANDLER_ROW(LIST_COLOURS, ConnState::Accepted, HandleColourListRequest),
    HANDLER_ROW(LIST_SPAWN_CLASSES, ConnState::Accepted, HandleSpawnClassListRequest),
    HANDLER_ROW(LIST_SPAWN_SCREENS, ConnState::Accepted, HandleSpawnScreenListRequest),
    HANDLER_ROW(LIST_PLAYERS, ConnState::Accepted, HandlePlayerListRequest),
    HANDLER_ROW(LIST_VEHICLES, ConnState::Accepted, HandleVehicleListRequest),
    HANDLER_ROW(LIST_OBJECTS, ConnState::Accepted, HandleObjectListRequest),
    HANDLER_ROW(LIST_PICKUPS, ConnState::Accepted, HandlePickupListRequest),
    HANDLER_ROW(LIST_CHECKPOINTS, ConnState::Accepted, HandleCheckpointListRequest),
    HANDLER_ROW(LIST_SPHERES, ConnState::Accepted, HandleSphereListRequest),
    HANDLER_ROW(LIST_BLIPS, ConnState::Accepted, HandleBlipListRequest),
    HANDLER_ROW(LIST_WEAPONS, ConnState::Accepted, HandleWeaponListRequest),
    HANDLER_ROW(LIST_HANDLING, ConnState::Accepted, HandleHandlingListRequest),
    HANDLER_ROW(LIST_TRAINS, ConnState::Accepted, HandleTrainListRequest),
    HANDLER_ROW(GAME_CHAT, ConnState::Accepted, HandleChat),
    HANDLER_ROW(GAME_COMMAND_LINE, ConnState::Accepted, HandleCommand),
};

}  // namespace

void RegisterGameMessageHandlers() {
    // The row count comes from the array itself, so a new row needs no second edit.
    RegisterFamilyHandlers(ID_GAME_MESSAGE, kGameMessageRows, sizeof(kGameMessageRows) / sizeof(kGameMessageRows[0]));
}

void HandleScriptDataRequest(CPlayerPool& player, CBitReader&) {
    // When TakeListReply refuses, the request is dropped without any answer.
    if (TakeListReply(player.Id(), GAME_SCRIPT_DATA_LIST, qf::GetTimeMs())) SendScriptDataList(player);
}

void HandlePingListRequest(CPlayerPool& player, CBitReader& in) {
    // A switch without its bit reads as 0 and clears the flag.
    player.SetFlag(PLAYER_PING_LIST, in.ReadBit());
}

void HandleChat(CPlayerPool& player, CBitReader& in) {
    ProcessChatLine(player, in.ReadString(CHAT_TEXT_MAX + 1));
}

void HandleCommand(CPlayerPool& player, CBitReader& in) {
    ProcessCommandLine(player, in.ReadString(COMMAND_LINE_MAX + 1));
}

void ProcessChatLine(CPlayerPool& player, const std::string& rawText) {
    // Capped before anything is built from it; scripts and players get the text unchanged.
    const std::string text = rawText.substr(0, CHAT_TEXT_MAX);
    // Sanitised after joining, so the name is covered as well as the text.
    const std::string shown = SanitizeText(BuildChatLine(player.GetName(), text));
    PrintAndLog({"CHAT", CONSOLE_YELLOW, LOG_EVENT, g_settings.output_console}, "%s", shown.c_str());

    // A handler may remove him: afterwards only the record still in his slot is used.
    const uint8_t id = player.Id();
    CPlayerPool* const record = &player;
    // The operand order matters: the slot must be looked up after the handlers have run. Until it
    // matches, the old pointer is only compared, not followed.
    if (RaiseEvent(EEvent::PlayerChat, {PlayerArg(id), TextArg(text.c_str())}) && LookupPlayer(id) == record)
        SendChatToAll(*record, text.c_str());
}

void ProcessCommandLine(CPlayerPool& player, const std::string& rawLine) {
    const std::string line = rawLine.substr(0, COMMAND_LINE_MAX);
    if (g_settings.output_console) {
        const std::string shown = SanitizeText(player.GetName() + ": " + line);
        PrintTagText("COMMAND", CONSOLE_YELLOW, shown.c_str());
    }

    const CommandLineSplit split = SplitCommandLine(line);
    // The match is exact, so "ME" goes on as an ordinary command. A bare "me" ends here without
    // raising any event.
    if (split.command == "me") {
        if (split.arguments.empty()) return;
        const uint8_t id = player.Id();
        CPlayerPool* const record = &player;
        // Scripts see PlayerAction instead of PlayerCommand for this word, and a false result
        // suppresses the line.
        if (!RaiseEvent(EEvent::PlayerAction, {PlayerArg(id), TextArg(split.arguments.c_str())})) return;
        if (LookupPlayer(id) != record) return;
        // The message builder cuts the text at 127 characters.
        const std::string action = "* " + record->GetName() + " " + split.arguments;
        SendMessageToAll(action.c_str(), ACTION_COLOUR);
        return;
    }
    // The result is ignored because nothing is sent afterwards. An empty or blank line arrives
    // here too, with both texts empty.
    RaiseEvent(EEvent::PlayerCommand,
               {PlayerArg(player.Id()), TextArg(split.command.c_str()), TextArg(split.arguments.c_str())});
}

size_t CountLineTokens(const std::string& text, char delimiter) {
    size_t count = 0;
    bool inToken = false;
    for (char c : text) {
        if (c == delimiter) {
            inToken = false;
        } else if (!inToken) {
            // Counting at the first character of a run makes repeated delimiters harmless: "kick
            // 5" counts at 'k' and at '5', giving 2.
            inToken = true;
            ++count;
        }
    }
    return count;
}

CommandLineSplit SplitCommandLine(const std::string& line) {
    const std::string copy = line.substr(0, COMMAND_LINE_MAX);
    CommandLineSplit split;

    const size_t begin = copy.find_first_not_of(' ');
    if (begin == std::string::npos) return split;  // empty or blanks only: no word at all
    size_t end = copy.find(' ', begin);
    if (end == std::string::npos) end = copy.size();
    // Only the stored word is cut to 31 characters; `end` stays at the word's real end, so the
    // excess of a long word does not spill into the arguments.
    split.command = copy.substr(begin, end - begin).substr(0, COMMAND_WORD_MAX);

    // A second word guarantees a blank at `end`, which keeps end + 1 inside the string. For "help"
    // alone, `end` is 4, the size, and substr(5) would throw. For "  kick 5", `begin` is 2, `end`
    // is 6 and the rest starts at 7 with "5".
    if (CountLineTokens(copy, ' ') > 1) {
        std::string rest = copy.substr(end + 1);
        const size_t lineFeed = rest.find('\n');
        if (lineFeed != std::string::npos) rest.resize(lineFeed);
        split.arguments = rest.substr(0, COMMAND_ARGUMENTS_MAX);
    }
    return split;
}

std::string BuildChatLine(const std::string& name, const std::string& text) {
    std::string line = name;
    line += ": ";
    // Only the text is capped; the name is added in full, so the line can exceed 127 characters.
    line.append(text, 0, CHAT_TEXT_MAX);
    return line;
}
