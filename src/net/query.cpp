// Placeholder until the query protocol lands.
#include "net/query.h"

void InstallQueryHandler(RakNet::RakPeerInterface*) {}
void UninstallQueryHandler(RakNet::RakPeerInterface*) {}
void BuildQueryCache() {}
void AddServerRule(const char*, const char*) {}
