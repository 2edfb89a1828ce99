#pragma once
// Builders of family 133 (ID_SPHERE_MESSAGE): the creation, removal and property changes of
// a sphere, on the row SphereMessage of net/send_triples.h. Every message starts with the
// sphere's ID (cid) and a bit that is set for a client sphere. A world sphere's messages go to
// every player, a client sphere's to its owner only, and nowhere when he is gone. Colour
// components travel as their low 8 bits. The stream-in and stream-out messages of the family
// (4 to 7) belong to the streaming pass.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstdint>

class CBitWriter;
class CSpherePool;

enum ESphereMessage : uint8_t {
    SPHERE_ENTER = 0,  // client reports
    SPHERE_EXIT = 1,
    SPHERE_CREATE = 2,
    SPHERE_REMOVE = 3,
    SPHERE_STREAM_IN = 4,
    SPHERE_STREAM_OUT = 5,
    SPHERE_PRIVATE_STREAM_IN = 6,
    SPHERE_PRIVATE_STREAM_OUT = 7,
    SPHERE_POS = 8,
    SPHERE_RADIUS = 9,
    SPHERE_COLOUR = 10,
    SPHERE_TYPE = 11,
    SPHERE_VIRTUAL_WORLD = 12,
};

void WriteSphereCreate(CBitWriter& w, const CSpherePool& sphere);
void WriteSphereRemove(CBitWriter& w, const CSpherePool& sphere);
void WriteSpherePos(CBitWriter& w, const CSpherePool& sphere);
void WriteSphereRadius(CBitWriter& w, const CSpherePool& sphere);
void WriteSphereColour(CBitWriter& w, const CSpherePool& sphere);
void WriteSphereType(CBitWriter& w, const CSpherePool& sphere);
void WriteSphereVirtualWorld(CBitWriter& w, const CSpherePool& sphere);

// Creation and removal also mark the sphere shown (1) or not shown (0) for the players it
// goes to, also while the peer is down; a client sphere whose owner is gone is neither
// sent nor marked. A null sphere does nothing.
void SendSphereCreate(CSpherePool* sphere);
void SendSphereRemove(CSpherePool* sphere);
void SendSpherePos(const CSpherePool* sphere);
void SendSphereRadius(const CSpherePool* sphere);
void SendSphereColour(const CSpherePool* sphere);
void SendSphereType(const CSpherePool* sphere);
void SendSphereVirtualWorld(const CSpherePool* sphere);
