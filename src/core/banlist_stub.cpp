// Placeholder until the ban list lands.
#include "core/banlist.h"

void LoadBanList() {}
void FreeBanList() {}
void ConsoleBanIp(const char*) {}
void ConsoleUnbanIp(const char*) {}
void ConsoleBanQfid(const char*) {}
void ConsoleUnbanQfid(const char*) {}
