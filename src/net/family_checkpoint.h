#pragma once
// Builders of family 132 (ID_CHECKPOINT_MESSAGE): the creation, removal and property changes
// of a checkpoint, on the row CheckpointMessage of net/send_triples.h. Every message starts
// with the checkpoint's ID (cid; plain uint16 in the removal and the type message) and a bit
// that is set for a client checkpoint. A world checkpoint's messages go to every player, a
// client checkpoint's to its owner only, and nowhere when he is gone. The stream-in and
// stream-out messages of the family belong to the streaming pass.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstdint>

class CBitWriter;
class CCheckpointPool;

enum ECheckpointMessage : uint8_t {
    CHECKPOINT_ENTER = 0,  // client reports
    CHECKPOINT_EXIT = 1,
    CHECKPOINT_CREATE = 2,
    CHECKPOINT_REMOVE = 3,
    CHECKPOINT_STREAM_IN = 4,
    CHECKPOINT_STREAM_OUT = 5,
    CHECKPOINT_POS = 8,
    CHECKPOINT_RADIUS = 9,
    CHECKPOINT_COLOUR = 10,
    CHECKPOINT_TYPE = 11,
    CHECKPOINT_VIRTUAL_WORLD = 12,
};

void WriteCheckpointCreate(CBitWriter& w, const CCheckpointPool& checkpoint);
void WriteCheckpointRemove(CBitWriter& w, const CCheckpointPool& checkpoint);
void WriteCheckpointPos(CBitWriter& w, const CCheckpointPool& checkpoint);
void WriteCheckpointRadius(CBitWriter& w, const CCheckpointPool& checkpoint);
void WriteCheckpointColour(CBitWriter& w, const CCheckpointPool& checkpoint);
void WriteCheckpointType(CBitWriter& w, const CCheckpointPool& checkpoint);
void WriteCheckpointVirtualWorld(CBitWriter& w, const CCheckpointPool& checkpoint);

// Creation and removal also mark the checkpoint shown (1) or not shown (0) for the players it
// goes to, also while the peer is down; a client checkpoint whose owner is gone is neither
// sent nor marked. A null checkpoint does nothing.
void SendCheckpointCreate(CCheckpointPool* checkpoint);
void SendCheckpointRemove(CCheckpointPool* checkpoint);
void SendCheckpointPos(const CCheckpointPool* checkpoint);
void SendCheckpointRadius(const CCheckpointPool* checkpoint);
void SendCheckpointColour(const CCheckpointPool* checkpoint);
void SendCheckpointType(const CCheckpointPool* checkpoint);
void SendCheckpointVirtualWorld(const CCheckpointPool* checkpoint);
