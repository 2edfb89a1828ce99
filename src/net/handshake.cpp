/*
 * Takes a new connection from its first request to a joined player and handles the verification
 * replies. HandleConnectRequest checks the client and its name, marks the player accepted and
 * sends him the first server state; HandleJoin then announces him and asks for the memory check.
 * The two steps are tied by m_accepted, m_joined and PLAYER_CONNECTING, which must change in that
 * order. Failed checks print to the console, tell the client and close his connection. The
 * handlers return at once when m_closing is set, so late messages from a closing player change
 * nothing.
 */
#include "net/handshake.h"

#include <cstring>
#include <string>

#include "BitStream.h"
#include "core/containers.h"
#include "core/log.h"
#include "core/names.h"
#include "net/banlist.h"
#include "net/codec.h"
#include "net/dispatch.h"
#include "net/family_game.h"
#include "net/peer_handle.h"
#include "net/send.h"
#include "net/send_triples.h"
#include "net/session.h"
#include "net/updater.h"
#include "net/verification.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/bounded_text.h"
#include "world/player_pool.h"

namespace {

// The colour of verification failure texts on the client's screen.
const SMessageColour kFailureColour = {227, 207, 87, 255};

// Closes his connection with a notice. Nothing he sends is handled any more: the network
// reports the closed connection later, and only then is the record removed.
void CloseWithNotice(CPlayerPool& player) {
    ClosePlayerConnection(player, true);
}

// Sends the reason before closing, while the connection can still carry it. The record stays in
// place, so a caller must return straight after and not go on to accept the player.
void Reject(CPlayerPool& player, uint8_t code, const std::string& consoleText) {
    PrintTagText("CONNECTION", CONSOLE_RED, consoleText.c_str());
    SendConnectRejected(player, code);
    CloseWithNotice(player);
}

// An empty list means the check passed: nothing is printed or sent, and the connection stays open.
void ReportFailures(CPlayerPool& player, const std::vector<SVerificationFailure>& failures) {
    for (const SVerificationFailure& failure : failures) {
        PrintTagText(failure.tag, CONSOLE_RED, failure.consoleText.c_str());
        // The text goes in as an argument of "%s", so a percent sign in it is not taken for a
        // format.
        SendVerificationFailure(player, kFailureColour, "%s", failure.clientText.c_str());
        CloseWithNotice(player);
    }
}

// Pairs each message code with a connection state and its handler. The join and crash handlers
// also test the player's own flags, so a repeated join or an early crash report has no effect.
const CHandlerRow kHandshakeRows[] = {
    HANDLER_ROW(GAME_CONNECT_REQUEST, ConnState::Connected, HandleConnectRequest),
    HANDLER_ROW(GAME_FILE_CHECK, ConnState::Connected, HandleCrcCheckReply),
    HANDLER_ROW(GAME_FILE_NAMES, ConnState::Connected, HandleFileNameCheckReply),
    HANDLER_ROW(GAME_MEMORY_CHECK, ConnState::Connected, HandleMemoryCheckReply),
    HANDLER_ROW(GAME_PLAYER_JOIN, ConnState::Accepted, HandleJoin),
    HANDLER_ROW(GAME_CRASH_REPORT, ConnState::Joined, HandleCrash),
};

}  // namespace

void RegisterHandshakeHandlers() {
    // The count comes from the array itself, so a new row needs no other change.
    RegisterFamilyHandlers(ID_GAME_MESSAGE, kHandshakeRows, sizeof(kHandshakeRows) / sizeof(kHandshakeRows[0]));
}

// Reads the whole request first, in the order the client wrote it, then checks from the general to
// the particular: ID present, game, version, build, net version, name, ID length, ban. The first
// failed check rejects and ends the handler. Nothing is stored in the player's record before the
// name and the ID length have passed.
void HandleConnectRequest(CPlayerPool& player, CBitReader& r) {
    // An accepted player keeps his name: a second request changes nothing.
    if (player.m_accepted || player.m_closing) return;
    char nickname[64];
    r.ReadString(nickname, sizeof(nickname));
    const unsigned game = r.ReadC8();
    const unsigned version = r.ReadC8();
    const unsigned minor = r.ReadC8();
    const unsigned build = r.ReadC8();
    const uint32_t netVersion = r.ReadCompactUInt();
    const bool hasId = r.ReadBit();
    // Has room for one character more than CLIENT_ID_LENGTH and the terminator, so an ID of 41
    // characters can be told from one of 40. It stays empty when the client sent none.
    char clientId[42] = "";
    if (hasId) r.ReadString(clientId, sizeof(clientId));

    const char* address = player.m_addressText;
    const int index = player.Id();
    if (!hasId) {
        // The nickname is still as the client sent it at this point, so it is sanitized for the
        // console; the later messages use it after ReplaceUnsafeChars.
        Reject(player, JOINFAIL_NOQFID,
               FormatText("Client did not send their QFID (%s) [%s] | Index: %i", SanitizeText(nickname).c_str(),
                          address, index));
        return;
    }
    if (game != CLIENT_GAME) {
        Reject(player, JOINFAIL_GAME, FormatText("Incorrect Game ID (%i) [%s] | Index: %i", game, address, index));
        return;
    }
    if (version != CLIENT_VERSION) {
        Reject(player, JOINFAIL_VER, FormatText("Incorrect Version (%i) [%s] | Index: %i", version, address, index));
        return;
    }
    if (minor != CLIENT_MINOR || build != CLIENT_BUILD) {
        // A client with a higher number than the server's suggests that the server is behind.
        // Build 18 against 17 sets the flag; build 16 is just rejected.
        if (minor > CLIENT_MINOR || build > CLIENT_BUILD) g_updateCheckForced = true;
        Reject(player, JOINFAIL_BUILD,
               FormatText("Incorrect Version (0.1.%i.%i) [%s] | Index: %i", minor, build, address, index));
        return;
    }
    if (netVersion != CLIENT_NET_VERSION) {
        Reject(player, JOINFAIL_NETVER,
               FormatText("Incorrect Net Version (%i) [%s] | Index: %i", static_cast<int>(netVersion), address, index));
        return;
    }
    ReplaceUnsafeChars(nickname, CLEAN_FOR_NAME);
    char plainName[MAX_STRIPPED_CHARS + 1];
    // The search uses the name without colour codes, so two names that differ only in colour count
    // as duplicates.
    StripColourCodes(nickname, plainName, sizeof(plainName));
    // Every record counts, his own too: until now it carries the default name.
    if (FindPlayerByName(plainName)) {
        Reject(player, JOINFAIL_DUPNICK,
               FormatText("Duplicate Nickname (%s) [%s] | Index: %i", nickname, address, index));
        return;
    }
    // The length must match exactly; a shorter or longer ID is treated like a missing one.
    if (strlen(clientId) != CLIENT_ID_LENGTH) {
        Reject(player, JOINFAIL_NOQFID,
               FormatText("Client did not send their QFID (%s) [%s] | Index: %i", nickname, address, index));
        return;
    }
    // Must come after the duplicate search, which would otherwise find the player's own record,
    // and before the ban check, which receives nothing but the record.
    player.SetName(plainName);
    SetBoundedText(player.m_clientId, clientId, sizeof(player.m_clientId) - 1);
    if (IsPlayerBanned(player)) {
        Reject(player, JOINFAIL_BANNED,
               FormatText("This QFID/Nick is banned (%s) [%s] | Index: %i", plainName, address, index));
        return;
    }

    player.SetColouredName(nickname);
    player.m_acceptTime = qf::GetTimeMs();
    // From here on a second connect request is ignored. Clearing PLAYER_CONNECTING lets HandleJoin
    // through, and the two pending flags stay set until the matching replies arrive.
    player.m_accepted = true;
    player.SetFlag(PLAYER_CONNECTING, false);
    player.SetFlag(PLAYER_CRC_PENDING, true);
    player.SetFlag(PLAYER_FILES_PENDING, true);

    SendServerInfo(player);
    SendServerOptions(player);
    SendConnectAccepted(player);
    SendPoolCounts(player);
    // The table is sent only when the server has loaded one.
    if (g_serverWide.surfaceLoaded) SendSurfaceTractionTable(player);
    SendClientFileCheckList(player);

    // Only the length of the ID has been checked, so its characters are sanitized before they
    // reach the console and the log.
    const std::string id = SanitizeText(player.m_clientId);
    PrintAndLog({"CONNECTION", CONSOLE_GREEN, LOG_EVENT}, "Accepted [%s] | Index [%i] | Name [%s] | QFID [%s]", address,
                index, plainName, id.c_str());
    // The handlers' results change nothing.
    RaiseEvent(EEvent::PlayerConnect, {PlayerArg(player.Id())});
}

void HandleJoin(CPlayerPool& player, CBitReader&) {
    // PLAYER_CONNECTING is cleared on acceptance, so a join before that is ignored, as is a second
    // one.
    if (player.m_joined || player.HasFlag(PLAYER_CONNECTING) || player.m_closing) return;
    SendPlayerJoin(player);
    const int index = player.Id();
    PrintAndLog({"CONNECTION", CONSOLE_GREEN, LOG_EVENT}, "Joined [%s] | Index [%i]", player.GetName().c_str(), index);
    // Raised before m_joined is set, so the player does not yet count as joined while the handlers
    // run.
    RaiseEvent(EEvent::PlayerJoin, {PlayerArg(player.Id())});
    player.m_joined = true;
    // The event's handlers have run by now and may have removed the player, so the table is asked
    // before anything more is sent to him.
    if (StillInTable(player)) SendMemoryCheckRequest(player);
}

void HandleCrash(CPlayerPool& player, CBitReader&) {
    // A crash report from someone who has not joined is ignored.
    if (!player.m_joined || player.m_closing) return;
    // Closed without a notice, the network reports nothing further for this connection, so the
    // record goes here.
    RemovePlayer(player, PARTREASON_CRASHED, LEAVE_CRASHED);
}

// ---- verification replies -----------------------------------------------------------------

void HandleCrcCheckReply(CPlayerPool& player, CBitReader& in) {
    if (player.m_closing) return;
    ReportFailures(player, CheckCrcReply(in, player.GetName().c_str(), player.Id()));
    // Cleared whatever the result: the flag says that a reply is outstanding, not that the check
    // was passed.
    player.SetFlag(PLAYER_CRC_PENDING, false);
}

void HandleFileNameCheckReply(CPlayerPool& player, CBitReader& in) {
    if (player.m_closing) return;
    // Works like the CRC reply, with its own check and its own pending flag, so the two replies
    // may arrive in either order.
    ReportFailures(player, CheckFileNameReply(in, player.GetName().c_str(), player.Id()));
    player.SetFlag(PLAYER_FILES_PENDING, false);
}

// Handles the answer to a memory check request, such as the one HandleJoin sends.
void HandleMemoryCheckReply(CPlayerPool& player, CBitReader& in) {
    if (player.m_closing) return;
    ReportFailures(player, CheckMemoryReply(in, player.GetName().c_str(), player.Id()));
    player.SetFlag(PLAYER_MEMORY_PENDING, false);
}
