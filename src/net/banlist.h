#pragma once
// The ban list ("banlist.xml"): bans by name, by address and by QFID. Address bans go to the
// network library's own ban list, which refuses such connections before they reach the server;
// name and QFID bans are checked by the join handshake. Every change is saved at once.
//
// Thread: game loop (console lines, natives, network start); LoadBanList on the main thread at
// start-up, FreeBanList on the exiting thread.

#include <cstddef>
#include <string>

namespace RakNet {
class RakPeerInterface;
}
class CPlayerPool;

enum BanType { BANTYPE_NAME = 1, BANTYPE_IP = 2, BANTYPE_QFID = 3 };

// Loads "banlist.xml" from the working folder. Thread: main, at start-up.
// A file that does not parse is kept untouched and reported; the bans of this run are then
// saved beside it (BanListSavePath) until the operator repairs it.
void LoadBanList();
// Frees the list at shutdown.
void FreeBanList();
// Console commands (live only; the caller has checked the argument is not empty).
void ConsoleBanIp(const char* address);
void ConsoleUnbanIp(const char* address);
void ConsoleBanQfid(const char* qfid);
void ConsoleUnbanQfid(const char* qfid);

// Fills the name and QFID sets and the peer's address bans from the document.
// Thread: game loop, from StartNetwork with the peer held exclusively.
void ApplyBanList(RakNet::RakPeerInterface* peer);
// The peer is going away (StopNetwork); nothing to undo, kept for symmetry of the start.
void DetachBanList();

// The add and remove operations do nothing (false) unless the list is loaded and the network
// runs.
bool IsPlayerBanned(const CPlayerPool& player);
bool AddPlayerBan(const CPlayerPool& player, int type);
bool AddBan(const char* text, bool isAddress);
// Lifts the first ban whose name (type 1), address (type 2) or QFID (type 3) equals the text.
// A field a ban does not use (written as 0) never matches.
bool RemoveBan(int type, const char* text);

// The file the list is read from (default "banlist.xml"); tests point it elsewhere.
void SetBanListPath(const std::string& path);
// Where saves go: the list's file, or the file beside it while the list's file is unreadable.
std::string BanListSavePath();
// Number of ban elements in the document.
size_t BanEntryCount();
