#pragma once
// Builders of family 134 (ID_CAMERA_MESSAGE): one player's camera. Each goes to that player
// only; the caller resolved him. Rows CameraRestore ... CameraMatrix of net/send_triples.h.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstdint>

class CBitWriter;
class CPlayerPool;

void WriteCameraRestore(CBitWriter& w);
void SendCameraRestore(const CPlayerPool& player);
// Time in seconds as the client takes it; no colour.
void WriteCameraFade(CBitWriter& w, float time, bool fadeIn);
void SendCameraFade(const CPlayerPool& player, float time, bool fadeIn);
// The low 8 bits of each component travel.
void WriteCameraFadeColour(CBitWriter& w, float time, bool fadeIn, int32_t red, int32_t green, int32_t blue);
void SendCameraFadeColour(const CPlayerPool& player, float time, bool fadeIn, int32_t red, int32_t green, int32_t blue);
void WriteCameraShake(CBitWriter& w, uint16_t intensity);
void SendCameraShake(const CPlayerPool& player, uint16_t intensity);
// The third vector travels between the position and the point looked at.
void WriteCameraMatrix(CBitWriter& w, const float position[3], const float third[3], const float lookAt[3]);
void SendCameraMatrix(const CPlayerPool& player, const float position[3], const float third[3], const float lookAt[3]);
