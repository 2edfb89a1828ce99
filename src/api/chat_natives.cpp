// Chat and message natives: coloured chat lines, a chat line in a player's name, the big,
// small and pager texts, and clearing the chat. Nothing is stored; each call builds one
// family-127 message. Thread: the thread running the calling script.
#include "api/chat_natives.h"

#include <string>

#include "api/native_args.h"
#include "api/player_class.h"
#include "api/value_classes.h"
#include "net/family_game.h"
#include "world/player_pool.h"

namespace {

const Colour MESSAGE_COLOUR = {50, 205, 50, 255};           // Message without a colour
const Colour PLAYER_MESSAGE_COLOUR = {173, 216, 230, 255};  // MessagePlayer, MessageAllExcept

SMessageColour ToMessageColour(const Colour& c) {
    return SMessageColour{c.r, c.g, c.b, c.a};
}

// The colour of a coloured chat line from the arguments after the text (and the player).
// Returns 1 with the colour set, 0 for "send nothing, false", -1 for a raised script error.
int ReadLineColour(HSQUIRRELVM vm, SQInteger first, SQInteger extra, const Colour& fallback, Colour& out) {
    if (extra == 0) {
        out = fallback;
        return 1;
    }
    if (extra == 1) {
        bool isError = false;
        if (GetColourArg(vm, first, out, isError)) return 1;
        return isError ? -1 : 0;
    }
    // Three separate numbers: taken unchanged; the message carries their low bytes.
    out = Colour{static_cast<int32_t>(ReadIntArg(vm, first)), static_cast<int32_t>(ReadIntArg(vm, first + 1)),
                 static_cast<int32_t>(ReadIntArg(vm, first + 2)), 255};
    return 1;
}

// A Player argument: 1 with the player, 0 when the instance has no player, -1 when the value
// is no Player (the caller raises "invalid instance type").
int ReadPlayer(HSQUIRRELVM vm, SQInteger index, CPlayerPool*& out) {
    bool wrongClass = false;
    out = GetPlayerArg(vm, index, wrongClass);
    if (wrongClass) return -1;
    return out ? 1 : 0;
}

SQInteger NativeMessage(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 1 && args != 2 && args != 4) {
        RecordArgCountError(vm, "Message");
        return ReturnBool(vm, false);
    }
    std::string text;
    ReadStringArg(vm, 2, text);
    Colour colour;
    const int got = ReadLineColour(vm, 3, args - 1, MESSAGE_COLOUR, colour);
    if (got < 0) return RaiseScriptError(vm, COLOUR_ARG_ERROR);
    if (got == 0) return ReturnBool(vm, false);
    SendMessageToAll(text.c_str(), ToMessageColour(colour));
    return ReturnBool(vm, true);
}

// MessagePlayer and MessageAllExcept share their forms: (text, player[, colour | r, g, b]).
SQInteger PlayerLine(HSQUIRRELVM vm, const char* countName, bool allExcept) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 2 && args != 3 && args != 5) {
        RecordArgCountError(vm, countName);
        return ReturnBool(vm, false);
    }
    std::string text;
    ReadStringArg(vm, 2, text);
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, 3, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    Colour colour;
    const int got = ReadLineColour(vm, 4, args - 2, PLAYER_MESSAGE_COLOUR, colour);
    if (got < 0) return RaiseScriptError(vm, COLOUR_ARG_ERROR);
    if (got == 0) return ReturnBool(vm, false);
    if (allExcept)
        SendMessageToAllExcept(text.c_str(), ToMessageColour(colour), *player);
    else
        SendMessageToPlayer(*player, text.c_str(), ToMessageColour(colour));
    return ReturnBool(vm, true);
}

SQInteger NativeMessagePlayer(HSQUIRRELVM vm) {
    return PlayerLine(vm, "MessagePlayer", false);
}
// The count error names "MessageToAllExcept", as scripts have always seen it.
SQInteger NativeMessageAllExcept(HSQUIRRELVM vm) {
    return PlayerLine(vm, "MessageToAllExcept", true);
}

SQInteger NativeSendPlayerMessage(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 3) {
        RecordArgCountError(vm, "SendPlayerMessage");
        return ReturnBool(vm, false);
    }
    CPlayerPool* from = nullptr;
    CPlayerPool* to = nullptr;
    const int fromFound = ReadPlayer(vm, 2, from);
    if (fromFound < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    const int toFound = ReadPlayer(vm, 3, to);
    if (toFound < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    std::string text;
    if (!from || !to || !ReadStringArg(vm, 4, text) || text.empty()) return ReturnBool(vm, false);
    SendChatToPlayer(*from, *to, text.c_str());
    return ReturnBool(vm, true);
}

// BigMessage, SmallMessage and PagerMessage: (values...) to all, (player, values...) to him.
// valueCount is the number of arguments after the optional player (text included).
enum class TextKind { Big, Small, Pager };

SQInteger ScreenText(HSQUIRRELVM vm, TextKind kind, const char* name) {
    const SQInteger valueCount = kind == TextKind::Pager ? 4 : 3;
    const SQInteger args = ScriptArgCount(vm);
    if (args != valueCount && args != valueCount + 1) {
        RecordArgCountError(vm, name);
        return ReturnBool(vm, false);
    }
    SQInteger index = 2;
    CPlayerPool* player = nullptr;
    if (args == valueCount + 1) {
        const int found = ReadPlayer(vm, index, player);
        if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        if (found == 0) return ReturnBool(vm, false);
        ++index;
    }
    std::string text;
    ReadStringArg(vm, index, text);
    // Passed on in their low 32 bits; what they mean is the client's business.
    const int32_t a = static_cast<int32_t>(ReadIntArg(vm, index + 1));
    const int32_t b = static_cast<int32_t>(ReadIntArg(vm, index + 2));
    const int32_t c = kind == TextKind::Pager ? static_cast<int32_t>(ReadIntArg(vm, index + 3)) : 0;
    switch (kind) {
        case TextKind::Big:
            if (player)
                SendBigMessageToPlayer(*player, text.c_str(), static_cast<uint32_t>(a), b);
            else
                SendBigMessageToAll(text.c_str(), static_cast<uint32_t>(a), b);
            break;
        case TextKind::Small:
            if (player)
                SendSmallMessageToPlayer(*player, text.c_str(), static_cast<uint32_t>(a), b);
            else
                SendSmallMessageToAll(text.c_str(), static_cast<uint32_t>(a), b);
            break;
        case TextKind::Pager:
            if (player)
                SendPagerMessageToPlayer(*player, text.c_str(), a, b, c);
            else
                SendPagerMessageToAll(text.c_str(), a, b, c);
            break;
    }
    return ReturnBool(vm, true);
}

SQInteger NativeBigMessage(HSQUIRRELVM vm) {
    return ScreenText(vm, TextKind::Big, "BigMessage");
}
SQInteger NativeSmallMessage(HSQUIRRELVM vm) {
    return ScreenText(vm, TextKind::Small, "SmallMessage");
}
SQInteger NativePagerMessage(HSQUIRRELVM vm) {
    return ScreenText(vm, TextKind::Pager, "PagerMessage");
}

SQInteger NativeClearMessages(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args == 0) {
        SendClearMessagesToAll();
        return ReturnBool(vm, true);
    }
    if (args != 1) {
        RecordArgCountError(vm, "ClearMessages");
        return ReturnBool(vm, false);
    }
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, 2, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    SendClearMessagesToPlayer(*player);
    return ReturnBool(vm, true);
}

const ScriptNativeDecl kMessageNatives[] = {
    {"Message", NativeMessage, 0, ""},
    {"MessagePlayer", NativeMessagePlayer, 0, ""},
    {"MessageAllExcept", NativeMessageAllExcept, 0, ""},
    {"PagerMessage", NativePagerMessage, 0, ""},
    {"SmallMessage", NativeSmallMessage, 0, ""},
    {"BigMessage", NativeBigMessage, 0, ""},
    {"ClearMessages", NativeClearMessages, 0, ""},
    {"SendPlayerMessage", NativeSendPlayerMessage, 0, ""},
};

}  // namespace

const ScriptNativeGroup g_messageNatives = {kMessageNatives, sizeof(kMessageNatives) / sizeof(kMessageNatives[0])};
