#pragma once
// Builders of family 141 (ID_BLIP_MESSAGE): radar blips. Every message starts with the blip's
// ID (c8) and a bit set for a client blip. A world blip's messages go to every player, a
// client blip's to its owner alone (nowhere once he is gone). Creation and removal use the
// row BlipCreateRemove, the property messages BlipProperty. Values wider than their field
// travel as their low bits.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstdint>

class CBitWriter;
class CRadarPool;

enum EBlipMessage : uint8_t {
    BLIP_CREATE = 0,
    BLIP_REMOVE = 1,
    BLIP_DISPLAY_TYPE = 3,
    BLIP_ICON = 4,
    BLIP_SIZE = 5,
    BLIP_POS = 6,
    BLIP_COLOUR = 7,
};

void WriteBlipCreate(CBitWriter& w, const CRadarPool& blip);
void WriteBlipRemove(CBitWriter& w, const CRadarPool& blip);
void WriteBlipDisplayType(CBitWriter& w, const CRadarPool& blip);
void WriteBlipIcon(CBitWriter& w, const CRadarPool& blip);
void WriteBlipSize(CBitWriter& w, const CRadarPool& blip);
void WriteBlipPos(CBitWriter& w, const CRadarPool& blip);
void WriteBlipColour(CBitWriter& w, const CRadarPool& blip);

// A null blip sends nothing.
void SendBlipCreate(const CRadarPool* blip);
void SendBlipRemove(const CRadarPool* blip);
void SendBlipDisplayType(const CRadarPool* blip);
void SendBlipIcon(const CRadarPool* blip);
void SendBlipSize(const CRadarPool* blip);
void SendBlipPos(const CRadarPool* blip);
void SendBlipColour(const CRadarPool* blip);
