#pragma once
// Process-wide server settings, each named after the console command that sets it.
// Thread: written by the main thread during start-up and by the game loop afterwards;
// read by the sync thread under the world lock. The query thread reads only its snapshot.

#include <cstddef>
#include <cstdint>

constexpr int MAX_SERVER_RULES = 128;

struct CServerRule {
    char key[32];
    char value[256];
};

struct CServerSettings {
    char server_name[128] = "Unknown Server";
    char gamemode_name[32] = "Default Mode";
    char map_name[32] = "Liberty City";
    char owner[50] = "Nobody";
    char website[128] = "";
    char password[50] = "";
    bool password_flag = false;
    uint16_t listen_port = 2301;
    char listen_ip[16] = "";
    uint8_t max_players = 2;
    bool output_console = true;
    bool announce = false;
    bool update = true;
    uint16_t sync_radius = 250;
    uint16_t stream_radius = 250;
    uint16_t sync_min_interval = 250;
    uint16_t sync_full_interval = 30;
    uint8_t islands = 0;
    float gravity = 0.008f;
    float gamespeed = 1.0f;
    float minute_length_ms = 1000.0f;  // derived: 1000 / gamespeed
    bool weatherlock = false;
    uint32_t weatherupdatetime = 300000;
    bool timelock = false;
    uint8_t hour = 0;
    uint8_t minute = 0;
    bool friendlyfire = false;
    bool trains = true;
    int32_t pickup_respawn_time = 60000;
    int32_t vehicle_respawn_time = 30000;
    int32_t vehicle_idle_respawn_time = 60000;
    char server_log[64] = "";
    char script_log[64] = "";
    bool qac = true;
    CServerRule server_rule[MAX_SERVER_RULES] = {};
    uint32_t bridge_update_time = 40000;
    bool bridge_lock = false;
    // The master list and the update server: "host" or "host:port" (port 80 by default).
    // Empty: nothing is contacted.
    char masterlist_host[128] = "";
    char update_host[128] = "";
    // The Ed25519 public key that update downloads are signed with, as 64 hex digits; empty:
    // no update is ever applied.
    char update_key[65] = "";
};

extern CServerSettings g_settings;

// Command-line values of the start-up (written by main before other threads start).
struct CStartupOptions {
    bool no_input = false;
    uint8_t max_players = 128;
    uint16_t port_override = 0;
    char bindip_override[16] = "";
    char name_suffix[32] = "";
    char config_path[260] = "";
};

extern CStartupOptions g_startup;

// Text rules shared by the console commands and the natives.
void CopyBounded(char* dest, size_t capacity, const char* src);
// "none" (and for the password an empty text) empties these settings.
void SetTextOrNone(char* dest, size_t capacity, const char* src);
void SetServerNameSetting(const char* name);  // applies the command-line name suffix
void SetPasswordSetting(const char* password);
void SetGamespeedSetting(float speed);
// Smallest of the request, the start-up maximum and the player table's size.
uint8_t ClampMaxPlayers(long requested);
