#pragma once
// The ban list ("banlist.xml"): address and QFID bans.

// Loads "banlist.xml" from the working folder. Thread: main, at start-up.
void LoadBanList();
// Frees the list at shutdown.
void FreeBanList();
// Console commands (live only; the caller has checked the argument is not empty).
void ConsoleBanIp(const char* address);
void ConsoleUnbanIp(const char* address);
void ConsoleBanQfid(const char* qfid);
void ConsoleUnbanQfid(const char* qfid);
