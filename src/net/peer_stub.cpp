// Placeholder until the peer lands.
#include "net/peer.h"

bool StartNetwork() { return false; }
void StopNetwork() {}
void ProcessNetwork() {}
void SetPeerMaximumIncomingConnections(unsigned short) {}
void SetPeerIncomingPassword(const char*) {}
