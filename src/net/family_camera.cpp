/*
 * Builds the camera messages and sends each to the one player given. Every message has a writer,
 * which begins with the header of its row and adds the fields in wire order, and a sender, which
 * passes that writer to SendWritten on the same row. No state is kept and no value is checked, so
 * the arguments go out as the caller gave them, apart from the narrowing of the colours.
 */
#include "net/family_camera.h"

#include "net/codec.h"
#include "net/send.h"

void WriteCameraRestore(CBitWriter& w) {
    BeginMessage(ESend::CameraRestore, w);
}

void SendCameraRestore(const CPlayerPool& player) {
    SendWritten(ESend::CameraRestore, ToPlayer(player), WriteCameraRestore);
}

void WriteCameraFade(CBitWriter& w, float time, bool fadeIn) {
    BeginMessage(ESend::CameraFade, w);
    w.WriteFloat(time);
    w.WriteBit(fadeIn);
    w.WriteBit(false);  // no colour
}

void SendCameraFade(const CPlayerPool& player, float time, bool fadeIn) {
    // The lambda holds the arguments by reference, so it must have run by the time this call
    // returns.
    SendWritten(ESend::CameraFade, ToPlayer(player), [&](CBitWriter& w) { WriteCameraFade(w, time, fadeIn); });
}

void WriteCameraFadeColour(CBitWriter& w, float time, bool fadeIn, int32_t red, int32_t green, int32_t blue) {
    BeginMessage(ESend::CameraFadeColour, w);
    w.WriteFloat(time);
    w.WriteBit(fadeIn);
    // This bit announces the three colour components; WriteCameraFade clears it and ends there.
    w.WriteBit(true);
    // The cast keeps the low 8 bits without clamping: 256 leaves as 0 and -1 as 255.
    w.WriteC8(static_cast<uint8_t>(red));
    w.WriteC8(static_cast<uint8_t>(green));
    w.WriteC8(static_cast<uint8_t>(blue));
}

void SendCameraFadeColour(const CPlayerPool& player, float time, bool fadeIn, int32_t red, int32_t green,
                          int32_t blue) {
    SendWritten(ESend::CameraFadeColour, ToPlayer(player),
                [&](CBitWriter& w) { WriteCameraFadeColour(w, time, fadeIn, red, green, blue); });
}

void WriteCameraShake(CBitWriter& w, uint16_t intensity) {
    BeginMessage(ESend::CameraShake, w);
    w.WriteCompactId(intensity);
}

void SendCameraShake(const CPlayerPool& player, uint16_t intensity) {
    SendWritten(ESend::CameraShake, ToPlayer(player), [&](CBitWriter& w) { WriteCameraShake(w, intensity); });
}

// The array parameters are plain pointers, so the compiler does not check their length; each must
// point to at least three floats.
void WriteCameraMatrix(CBitWriter& w, const float position[3], const float third[3], const float lookAt[3]) {
    BeginMessage(ESend::CameraMatrix, w);
    w.WriteVector(position[0], position[1], position[2]);
    w.WriteVector(third[0], third[1], third[2]);
    w.WriteVector(lookAt[0], lookAt[1], lookAt[2]);
}

void SendCameraMatrix(const CPlayerPool& player, const float position[3], const float third[3], const float lookAt[3]) {
    SendWritten(ESend::CameraMatrix, ToPlayer(player),
                [&](CBitWriter& w) { WriteCameraMatrix(w, position, third, lookAt); });
}
