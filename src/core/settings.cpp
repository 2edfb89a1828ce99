/*
 * Holds the process-wide settings and start-up options, with helpers that bound raw values. The
 * server name and the player limit depend on g_startup, so it has to be filled before they are
 * set.
 */
#include "core/settings.h"

#include <cstdio>
#include <cstring>

CServerSettings g_settings;
CStartupOptions g_startup;

void CopyBounded(char* dest, size_t capacity, const char* src) {
    if (capacity == 0) return;
    snprintf(dest, capacity, "%s", src ? src : "");
}

// Only the exact lower-case "none" clears the text. dest needs at least one byte, whatever
// capacity says.
void SetTextOrNone(char* dest, size_t capacity, const char* src) {
    if (src == nullptr || strcmp(src, "none") == 0) {
        dest[0] = '\0';
        return;
    }
    CopyBounded(dest, capacity, src);
}

void SetServerNameSetting(const char* name) {
    size_t suffix = strlen(g_startup.name_suffix);
    if (suffix == 0) {
        CopyBounded(g_settings.server_name, sizeof(g_settings.server_name), name);
        return;
    }
    // A suffix of 10 characters keeps 115 of the name; with the space that makes 126.
    int keep = 125 - static_cast<int>(suffix);
    if (keep < 0) keep = 0;
    snprintf(g_settings.server_name, sizeof(g_settings.server_name), "%.*s %s", keep, name ? name : "",
             g_startup.name_suffix);
}

void SetPasswordSetting(const char* password) {
    if (password == nullptr || password[0] == '\0' || strcmp(password, "none") == 0) {
        g_settings.password[0] = '\0';
        g_settings.password_flag = false;
        return;
    }
    CopyBounded(g_settings.password, sizeof(g_settings.password), password);
    g_settings.password_flag = true;
}

void SetGamespeedSetting(float speed) {
    if (speed > 2.0f) speed = 2.0f;
    g_settings.gamespeed = speed;
    g_settings.minute_length_ms = 1000.0f / speed;
}

// Clamped while still a long, because narrowing 300 to uint8_t first would give 44.
uint8_t ClampMaxPlayers(long requested) {
    long limit = requested;
    if (limit > g_startup.max_players) limit = g_startup.max_players;
    if (limit > 128) limit = 128;
    if (limit < 0) limit = 0;
    return static_cast<uint8_t>(limit);
}
