/*
 * Maps each outgoing message name to the bytes it begins with and to the way the network library
 * delivers it. An enumerator's value is the index of its table row, so a lookup is a plain array
 * access, and two compile-time checks hold the table to that order and to distinct builder names.
 * A message is started with BeginMessage and later sent with the triple that TripleOf gives for
 * the same name, so header and delivery come from one row. The table is constant, so lookups need
 * no set-up and no lock.
 */
#pragma once
// Every message the server sends, in one table: its family, sub-ID, whether the network
// library's timestamp leads it, and its priority, reliability and ordering channel. Builders
// name their row; BeginMessage writes the header from it and the sends take the triple from it,
// so nothing else in the program spells out a family, a sub-ID or a triple of a sent message.
//
// Channels: the network library (4.x) shares one ordering index per channel between ordered
// and sequenced messages, so a sequenced message that arrives after a later ordered one on the
// same channel is dropped. Every channel that carries ordered messages (0, 1, 2) therefore has
// a partner that carries its sequenced ones (3, 4, 5): sequenced messages still replace each
// other as before, and no ordered message can cancel one. The unreliable vehicle sync has a
// channel of its own (6), so its stream of updates never drops a reliable sequenced message.
// The client does not see channels.

#include <cstddef>
#include <cstdint>

#include "PacketPriority.h"
#include "net/codec.h"

// How the library is to deliver one message. RELIABLE messages are resent until they arrive but
// may overtake each other; ordered ones wait for the earlier ordered messages of their channel;
// sequenced ones are dropped when a newer one of their channel has already arrived. UNRELIABLE
// ones are never resent.
struct CSendTriple {
    PacketPriority priority;
    PacketReliability reliability;
    // Matters only for the ordered and sequenced kinds. With plain RELIABLE or UNRELIABLE the
    // library does no ordering, so the number in those rows has no effect on arrival.
    char channel;
};

// The partner of channel n is n + 3. The library compares sequence per channel and not per message
// name, so all rows that name the same partner channel replace each other.
constexpr char CHANNEL_SEQUENCED_0 = 3;  // sequenced partner of channel 0
// Partner of channel 1, used by the two siren rows.
constexpr char CHANNEL_SEQUENCED_1 = 4;
// Partner of channel 2. PlayerArmour goes here while PlayerHealth goes ordered on 2, so an armour
// message overtaken by a health message sent after it is still accepted.
constexpr char CHANNEL_SEQUENCED_2 = 5;
// In the table only RelayVehicleSyncInRange uses it; another sequenced row put here would compete
// with the vehicle updates.
constexpr char CHANNEL_VEHICLE_SYNC = 6;

// One name per message (or group of messages that share a triple).
enum class ESend : uint16_t {
    // Values start at 0 and rise by one without gaps, because each is the index of its SEND_TABLE
    // row. A name inserted in the middle needs its row at the same place in the table, and no
    // enumerator may be given a value by hand.
    ClientFileCheckList,
    MemoryCheckRequest,
    // The four relay names are there for their triple. A relayed message already carries the
    // header of its own row, so these names are not for BeginMessage, which would write a lone 0
    // byte for them.
    RelayToPlayersInRange,
    // Unreliable and sequenced: a lost update is not resent, and one that arrives after a newer
    // update is dropped.
    RelayVehicleSyncInRange,
    // Reliable, unlike the other two range relays, so a lost key report is sent again.
    RelayKeyStatesInRange,
    // Deliver uses this relay for InRange, and those copies go out with this row's triple instead
    // of the message's own. With PlayerAndInRange the player himself gets his copy with the
    // message's own triple, the others with this one.
    RelayToPlayersNearby,
    ConnectAccepted,
    ConnectRejected,
    // A stamped row: the message starts with ID_TIMESTAMP and the time, and 127 and 3 come after
    // them. The library converts that time to the receiver's clock on arrival.
    Heartbeat,
    ServerInfo,
    // Ordered on channel 0, like PoolCounts, WorldStateList, the vehicle stream messages,
    // FileListHeader and FileListFile. Each of these arrives after the ones sent before it; the
    // plain RELIABLE rows that also say 0 take no part in that order.
    ScriptDataList,
    ServerOptions,
    PlayerJoin,
    PlayerPart,
    PoolCounts,
    // A different message from SurfaceTraction further down: sub-ID 54 here, 55 there.
    SurfaceTractionTable,
    // Shares header 127/31 and its triple with ChatToPlayer. Both are ordered on channel 1, so a
    // receiver gets chat lines in the order they were sent, whether they went to everyone or to
    // him alone.
    ChatToAll,
    ChatToPlayer,
    // The three names for 127/32 differ in their receivers only; the header tells the client
    // nothing about who else got the message. They are plain RELIABLE, so unlike chat they have no
    // fixed order of arrival.
    MessageToAll,
    MessageToPlayer,
    MessageToAllExcept,
    // This name and the three after it have twins ending in ToPlayer further down, with the same
    // headers, 127/34 to 127/37. A sub-ID changed in one row has to be changed in its twin as
    // well.
    PagerMessageToAll,
    SmallMessageToAll,
    BigMessageToAll,
    ClearMessagesToAll,
    // The sub-ID does not follow from the enumerator's value: this one is index 25 and goes out as
    // 127/39. Moving a name together with its row therefore changes nothing on the wire.
    Islands,
    ServerName,
    MaxPlayers,
    SyncRadius,
    StreamRadius,
    SyncMinInterval,
    SyncFullInterval,
    FriendlyFire,
    Boundaries,
    SpawnScreenAdd,
    SurfaceTraction,
    // Same stamped header as PingListTimed, 127/7, but plain RELIABLE, so every list sent is
    // delivered even when a newer one has arrived first.
    PingListEveryTime,
    // Sequenced on channel 3, so a list that arrives late is dropped. The client sees the same
    // message as for PingListEveryTime; only the delivery differs.
    PingListTimed,
    PagerMessageToPlayer,
    SmallMessageToPlayer,
    BigMessageToPlayer,
    ClearMessagesToPlayer,
    // Sub-ID 0 is an ordinary number here, as the family is 127. Only a family of 0 changes how
    // BeginMessage writes the header.
    WorldStateList,
    // Family 128 is spread over three stretches of this list: from here to PlayerArmourChange,
    // from PlayerAction1 to HandlingCheatToAll, and the sync names at the end. Look through all of
    // them before giving a new 128 message a sub-ID, since nothing at compile time reports one
    // that is already taken.
    PlayerEnteringVehicle,
    // The number in the name is the sub-ID, as it is for PlayerAction73, PlayerValue17,
    // PlayerAction1 and VehicleAction17.
    PlayerAction74,
    PlayerAction73,
    PlayerFall,
    PlayerExitedTrain,
    // Sub-IDs count within their family only: 31 under 128 is this message, while 31 under 127 is
    // chat.
    PlayerEnteredTrain,
    PlayerExitedVehicle,
    PlayerEnteredVehicle,
    PlayerFailedVehicleEntry,
    PlayerIslandChange,
    // Not the same message as PlayerCash: 128/25 here, 128/44 there. The weapon, skin, armour and
    // health names ending in Change likewise have sub-IDs of their own, apart from the plain
    // names.
    PlayerCashChange,
    PlayerWeaponState,
    PlayerWeaponChange,
    PlayerSkinChange,
    PlayerValue17,
    PlayerArmourChange,
    CameraRestore,
    // Shares header 134/1 and its triple with CameraFadeColour. Both are sequenced on one channel,
    // so a late fade of either kind gives way to a newer one.
    CameraFade,
    CameraFadeColour,
    CameraShake,
    CameraMatrix,
    // The only stamped row outside family 127.
    WorldMessage,
    // Unlike the chat pair, the two content list names have different sub-IDs, 0 here and 2 for
    // ContentListToAll, and different reliabilities. SameHeader is false for them, so they cannot
    // share one writer of the whole message.
    ContentListToPlayer,
    ContentListToAll,
    CheckpointMessage,
    // The object messages are plain RELIABLE at low priority, with two exceptions: the stop
    // messages have medium priority, and ObjectVirtualWorld is ordered on channel 2.
    ObjectCreate,
    ObjectRemove,
    ObjectMoveTo,
    ObjectRotateTo,
    // Medium priority, so the library favours a stop over low-priority messages still waiting to
    // go out, the moves among them.
    ObjectMoveStop,
    ObjectRotateStop,
    ObjectPos,
    ObjectAngle,
    ObjectVirtualWorld,
    PickupPickedUp,
    // Ordered on channel 1 with PickupRemove and the pickup stream messages, so a create sent
    // before a remove also arrives before it. Order holds within one channel only; PickupPos and
    // PickupVirtualWorld are on channel 2.
    PickupCreate,
    PickupRemove,
    PickupPos,
    PickupVirtualWorld,
    PlayerAction1,
    // Ordered on channel 1 with PlayerDeath and PlayerForceToSpawnScreen, so a client sees spawns
    // and deaths in the order they happened to be sent.
    PlayerSpawned,
    PlayerDeath,
    PlayerHealthChange,
    PlayerVehicleEntryExit,
    PlayerTeam,
    PlayerScore,
    PlayerRemoveLimb,
    // Sequenced on channel 5: a position that arrives after a newer one is dropped. VehiclePos is
    // ordered on channel 2 instead, so each vehicle position is delivered in turn.
    PlayerPos,
    PlayerAngle,
    PlayerHealth,
    PlayerArmour,
    PlayerClass,
    PlayerSkin,
    PlayerWeapon,
    PlayerCash,
    PlayerFrozen,
    PlayerClearWeapons,
    // On channel 1, where VehicleCreate is ordered too, unlike most player properties, which use
    // channel 2. A vehicle created first is therefore known to the client when this message
    // arrives.
    PlayerVehicle,
    PlayerName,
    PlayerMarker,
    PlayerMarkerScale,
    PlayerMarkerSprite,
    PlayerColour,
    PlayerNametag,
    PlayerNametagColour,
    PlayerDrunk,
    PlayerVirtualWorld,
    PlayerAnim,
    PlayerWantedLevel,
    PlayerImmune,
    PlayerAlpha,
    // Sub-ID 62, ordered on channel 1. PlayerForceSpawn is a separate message, 128/61, and plain
    // RELIABLE.
    PlayerForceToSpawnScreen,
    // Family 128, sub-ID 63; the plain Boundaries name is 127/52.
    PlayerBoundaries,
    PlayerForceSpawn,
    // This name and the next two go out under family 128, sub-IDs 64 to 66, although their names
    // say they are for everyone.
    CinematicBorderToAll,
    FlyingCarsToAll,
    HandlingCheatToAll,
    // Same header as BlipProperty, 141/0, but ordered on channel 1 instead of 2. A row holds a
    // single triple, so the two channels need two names.
    BlipCreateRemove,
    BlipProperty,
    SoundMessage,
    // Add, delete and update are all ordered on channel 1, so an update cannot overtake the add it
    // depends on, nor arrive after a delete that was sent later.
    ScriptDataAdd,
    ScriptDataDelete,
    ScriptDataUpdate,
    ClientFunctionCall,
    SpawnClassMessage,
    SphereMessage,
    VehicleStatusSync,
    VehicleWrecked,
    // Same header and reliability as VehicleHealth, 129/10, on channel 3 instead of 5. The client
    // cannot tell the two apart, so both must write the same fields.
    VehicleHealthChange,
    VehicleAction17,
    // ProcessVehicleRespawn sends this after it has reset the vehicle. It is ordered on channel 1
    // with VehicleCreate and VehicleRemove, so it arrives neither before an earlier create nor
    // after a later remove.
    VehicleRespawn,
    VehicleCreate,
    VehicleRemove,
    // Trains are created and removed with sub-IDs of their own, 21 and 22, next to 6 and 7 for
    // vehicles, but with the same triples.
    TrainCreate,
    TrainRemove,
    VehicleHealth,
    VehicleColours,
    VehicleRGBColour1,
    VehicleRGBColour2,
    VehicleSiren,
    VehicleSirenLight,
    VehicleExplode,
    VehicleFix,
    VehiclePos,
    VehicleAngle,
    VehicleEngineDamage,
    VehicleLocked,
    VehicleAddon,
    VehicleVelocity,
    VehicleLightState,
    VehicleEngineState,
    VehicleTaxiLight,
    VehicleRadio,
    VehicleAlpha,
    VehicleVirtualWorld,
    VehicleWheelStatus,
    VehicleDoorStatus,
    VehiclePanelStatus,
    VehicleMarker,
    VehicleMarkerColour,
    VehicleMarkerScale,
    VehicleMarkerSprite,
    VehicleHandlingSlot,
    // On channel 2 together with HandlingField and VehicleHandlingSlot, so a single field sent
    // after a record is also applied after it and is not overwritten by it.
    HandlingRecord,
    HandlingField,
    // In and out are ordered on the same channel, 0, so for one vehicle they cannot change places.
    // The pickup pair does the same on channel 1, the checkpoint and sphere pairs on channel 2.
    VehicleStreamIn,
    VehicleStreamOut,
    PickupStreamIn,
    PickupStreamOut,
    PickupReshow,
    CheckpointStreamIn,
    CheckpointStreamOut,
    SphereStreamIn,
    SphereStreamOut,
    // Sub-IDs 6 and 7 of family 133, beside 4 and 5 for the other spheres.
    PrivateSphereStreamIn,
    PrivateSphereStreamOut,
    // Family 0 with a sub-ID: the header is the single byte 34, and the fields follow at once. It
    // is ordered on channel 0 with FileListFile, so the file entries arrive after the header sent
    // before them.
    FileListHeader,
    FileListFile,
    FileListPushAck,
    // From here to WeaponVectorSync the rows describe messages the relays carry, and they name the
    // relay constants for their triples. A copy sent directly through Deliver is thus delivered
    // like a relayed one.
    KeyStates,
    OnFootSync,
    // Its builder is SendOnFootPositionSync. The builder text need not match the enumerator, as
    // WeaponSync and WeaponVectorSync show too; it only has to be unique.
    OnFootPosition,
    PassengerSync,
    TrainPassengerSync,
    WeaponSync,
    WeaponVectorSync,
    // 128/76, a different message from PlayerEnteringVehicle, which is 128/77.
    PlayerEnteringVehicleDoor,
    // The number of messages, 190, and not a message itself: it has no row. It must stay last,
    // because SendTableInOrder compares it with the number of rows.
    Count
};

// One row of the table. Two rows may share a family and sub-ID on purpose, as ChatToAll and
// ChatToPlayer do; what tells rows apart is the name and the builder.
struct SSendEntry {
    // Repeats the row's index as a name. SendRow never reads it; it is there so that
    // SendTableInOrder can prove the index right.
    ESend id;
    // The function that builds the message, as text. In this header only the uniqueness check
    // reads it, so renaming a builder without changing this text still compiles.
    const char* builder;
    uint8_t family;  // 0: a relay (the relayed message has its own row) or a library identifier
    uint8_t subId;   // with family 0: the library's identifier, the message's first byte
    // Has no effect in a family-0 row, since BeginMessage returns before it looks at this.
    bool stamped;    // ID_TIMESTAMP and the time lead the message
    // Taken by the sending side through TripleOf; it plays no part in the bytes of the message.
    CSendTriple triple;
};

// The triples the relays send with; the rows of the messages they carry use the same.
constexpr CSendTriple RELAY_SYNC_TRIPLE = {LOW_PRIORITY, UNRELIABLE, 0};
// Shared by the RelayKeyStatesInRange and KeyStates rows, so a change here reaches both.
constexpr CSendTriple RELAY_KEYS_TRIPLE = {LOW_PRIORITY, RELIABLE, 0};
// In the table only RelayToPlayersNearby names it. Many player rows spell out the same three
// values, but they are not tied to this constant and do not change with it.
constexpr CSendTriple RELAY_NEARBY_TRIPLE = {MEDIUM_PRIORITY, RELIABLE, 0};

// clang-format off
constexpr SSendEntry SEND_TABLE[] = {
    //  message                       builder                      family sub stamped  priority          reliability           channel
    {ESend::ClientFileCheckList,      "SendClientFileCheckList",      127,   8, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::MemoryCheckRequest,       "SendMemoryCheckRequest",       127,  10, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::RelayToPlayersInRange,    "RelayToPlayersInRange",          0,   0, false, RELAY_SYNC_TRIPLE},
    {ESend::RelayVehicleSyncInRange,  "RelayVehicleSyncInRange",        0,   0, false, {LOW_PRIORITY,    UNRELIABLE_SEQUENCED, CHANNEL_VEHICLE_SYNC}},
    {ESend::RelayKeyStatesInRange,    "RelayKeyStatesInRange",          0,   0, false, RELAY_KEYS_TRIPLE},
    {ESend::RelayToPlayersNearby,     "RelayToPlayersNearby",           0,   0, false, RELAY_NEARBY_TRIPLE},
    {ESend::ConnectAccepted,          "SendConnectAccepted",          127,   1, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::ConnectRejected,          "SendConnectRejected",          127,   2, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::Heartbeat,                "SendHeartbeat",                127,   3, true,  {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::ServerInfo,               "SendServerInfo",               127,   4, true,  {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::ScriptDataList,           "SendScriptDataList",           127,   5, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     0}},
    {ESend::ServerOptions,            "SendServerOptions",            127,   6, true,  {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerJoin,               "SendPlayerJoin",               127,  14, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::PlayerPart,               "SendPlayerPart",               127,  15, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::PoolCounts,               "SendPoolCounts",               127,  17, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     0}},
    {ESend::SurfaceTractionTable,     "SendSurfaceTractionTable",     127,  54, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::ChatToAll,                "SendChatToAll",                127,  31, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     1}},
    {ESend::ChatToPlayer,             "SendChatToPlayer",             127,  31, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     1}},
    {ESend::MessageToAll,             "SendMessageToAll",             127,  32, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::MessageToPlayer,          "SendMessageToPlayer",          127,  32, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::MessageToAllExcept,       "SendMessageToAllExcept",       127,  32, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::PagerMessageToAll,        "SendPagerMessageToAll",        127,  34, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::SmallMessageToAll,        "SendSmallMessageToAll",        127,  35, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::BigMessageToAll,          "SendBigMessageToAll",          127,  36, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::ClearMessagesToAll,       "SendClearMessagesToAll",       127,  37, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::Islands,                  "SendIslands",                  127,  39, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::ServerName,               "SendServerName",               127,  40, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::MaxPlayers,               "SendMaxPlayers",               127,  41, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::SyncRadius,               "SendSyncRadius",               127,  42, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::StreamRadius,             "SendStreamRadius",             127,  43, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::SyncMinInterval,          "SendSyncMinInterval",          127,  44, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::SyncFullInterval,         "SendSyncFullInterval",         127,  45, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::FriendlyFire,             "SendFriendlyFire",             127,  47, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::Boundaries,               "SendBoundaries",               127,  52, false, {HIGH_PRIORITY,   RELIABLE,             2}},
    {ESend::SpawnScreenAdd,           "SendSpawnScreenAdd",           127,  53, false, {HIGH_PRIORITY,   RELIABLE,             2}},
    {ESend::SurfaceTraction,          "SendSurfaceTraction",          127,  55, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::PingListEveryTime,        "SendPingListEveryTime",        127,   7, true,  {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::PingListTimed,            "SendPingListTimed",            127,   7, true,  {LOW_PRIORITY,    RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::PagerMessageToPlayer,     "SendPagerMessageToPlayer",     127,  34, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::SmallMessageToPlayer,     "SendSmallMessageToPlayer",     127,  35, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::BigMessageToPlayer,       "SendBigMessageToPlayer",       127,  36, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::ClearMessagesToPlayer,    "SendClearMessagesToPlayer",    127,  37, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::WorldStateList,           "SendWorldStateList",           127,   0, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     0}},
    {ESend::PlayerEnteringVehicle,    "SendPlayerEnteringVehicle",    128,  77, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerAction74,           "SendPlayerAction74",           128,  74, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerAction73,           "SendPlayerAction73",           128,  73, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerFall,               "SendPlayerFall",               128,  72, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::PlayerExitedTrain,        "SendPlayerExitedTrain",        128,  32, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerEnteredTrain,       "SendPlayerEnteredTrain",       128,  31, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerExitedVehicle,      "SendPlayerExitedVehicle",      128,  30, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerEnteredVehicle,     "SendPlayerEnteredVehicle",     128,  29, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerFailedVehicleEntry, "SendPlayerFailedVehicleEntry", 128,  28, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerIslandChange,       "SendPlayerIslandChange",       128,  26, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerCashChange,         "SendPlayerCashChange",         128,  25, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::PlayerWeaponState,        "SendPlayerWeaponState",        128,  23, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerWeaponChange,       "SendPlayerWeaponChange",       128,  22, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::PlayerSkinChange,         "SendPlayerSkinChange",         128,  20, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerValue17,            "SendPlayerValue17",            128,  17, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerArmourChange,       "SendPlayerArmourChange",       128,  15, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::CameraRestore,            "SendCameraRestore",            134,   0, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::CameraFade,               "SendCameraFade",               134,   1, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::CameraFadeColour,         "SendCameraFadeColour",         134,   1, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::CameraShake,              "SendCameraShake",              134,   2, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::CameraMatrix,             "SendCameraMatrix",             134,   3, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::WorldMessage,             "SendWorldMessage",             135,   0, true,  {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::ContentListToPlayer,      "SendContentListToPlayer",      137,   0, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     1}},
    {ESend::ContentListToAll,         "SendContentListToAll",         137,   2, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::CheckpointMessage,        "SendCheckpointMessage",        132,   0, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::ObjectCreate,             "SendObjectCreate",             130,   0, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::ObjectRemove,             "SendObjectRemove",             130,   1, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::ObjectMoveTo,             "SendObjectMoveTo",             130,   2, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::ObjectRotateTo,           "SendObjectRotateTo",           130,   3, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::ObjectMoveStop,           "SendObjectMoveStop",           130,   4, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::ObjectRotateStop,         "SendObjectRotateStop",         130,   5, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::ObjectPos,                "SendObjectPos",                130,   6, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::ObjectAngle,              "SendObjectAngle",              130,   7, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::ObjectVirtualWorld,       "SendObjectVirtualWorld",       130,   9, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PickupPickedUp,           "SendPickupPickedUp",           131,   0, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::PickupCreate,             "SendPickupCreate",             131,   4, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::PickupRemove,             "SendPickupRemove",             131,   5, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::PickupPos,                "SendPickupPos",                131,   8, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PickupVirtualWorld,       "SendPickupVirtualWorld",       131,  12, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerAction1,            "SendPlayerAction1",            128,   1, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     1}},
    {ESend::PlayerSpawned,            "SendPlayerSpawned",            128,   2, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     1}},
    {ESend::PlayerDeath,              "SendPlayerDeath",              128,   3, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     1}},
    {ESend::PlayerHealthChange,       "SendPlayerHealthChange",       128,  14, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::PlayerVehicleEntryExit,   "SendPlayerVehicleEntryExit",   128,  75, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerTeam,               "SendPlayerTeam",               128,  21, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::PlayerScore,              "SendPlayerScore",              128,  24, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::PlayerRemoveLimb,         "SendPlayerRemoveLimb",         128,  27, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::PlayerPos,                "SendPlayerPos",                128,  35, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_2}},
    {ESend::PlayerAngle,              "SendPlayerAngle",              128,  36, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerHealth,             "SendPlayerHealth",             128,  37, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerArmour,             "SendPlayerArmour",             128,  38, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_2}},
    {ESend::PlayerClass,              "SendPlayerClass",              128,  40, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerSkin,               "SendPlayerSkin",               128,  41, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerWeapon,             "SendPlayerWeapon",             128,  42, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerCash,               "SendPlayerCash",               128,  44, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerFrozen,             "SendPlayerFrozen",             128,  45, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerClearWeapons,       "SendPlayerClearWeapons",       128,  46, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerVehicle,            "SendPlayerVehicle",            128,  47, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::PlayerName,               "SendPlayerName",               128,  48, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerMarker,             "SendPlayerMarker",             128,  49, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerMarkerScale,        "SendPlayerMarkerScale",        128,  50, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerMarkerSprite,       "SendPlayerMarkerSprite",       128,  51, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerColour,             "SendPlayerColour",             128,  52, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerNametag,            "SendPlayerNametag",            128,  53, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerNametagColour,      "SendPlayerNametagColour",      128,  54, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerDrunk,              "SendPlayerDrunk",              128,  55, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerVirtualWorld,       "SendPlayerVirtualWorld",       128,  56, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerAnim,               "SendPlayerAnim",               128,  57, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerWantedLevel,        "SendPlayerWantedLevel",        128,  58, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::PlayerImmune,             "SendPlayerImmune",             128,  59, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerAlpha,              "SendPlayerAlpha",              128,  60, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerForceToSpawnScreen, "SendPlayerForceToSpawnScreen", 128,  62, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     1}},
    {ESend::PlayerBoundaries,         "SendPlayerBoundaries",         128,  63, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PlayerForceSpawn,         "SendPlayerForceSpawn",         128,  61, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::CinematicBorderToAll,     "SendCinematicBorderToAll",     128,  64, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::FlyingCarsToAll,          "SendFlyingCarsToAll",          128,  65, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::HandlingCheatToAll,       "SendHandlingCheatToAll",       128,  66, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::BlipCreateRemove,         "SendBlipCreateRemove",         141,   0, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::BlipProperty,             "SendBlipProperty",             141,   0, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::SoundMessage,             "SendSoundMessage",             140,   0, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::ScriptDataAdd,            "SendScriptDataAdd",            136,   1, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     1}},
    {ESend::ScriptDataDelete,         "SendScriptDataDelete",         136,   2, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     1}},
    {ESend::ScriptDataUpdate,         "SendScriptDataUpdate",         136,   3, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     1}},
    {ESend::ClientFunctionCall,       "SendClientFunctionCall",       136,   0, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::SpawnClassMessage,        "SendSpawnClassMessage",        138,   0, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::SphereMessage,            "SendSphereMessage",            133,   0, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::VehicleStatusSync,        "SendVehicleStatusSync",        129,   2, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::VehicleWrecked,           "SendVehicleWrecked",           129,   8, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     1}},
    {ESend::VehicleHealthChange,      "SendVehicleHealthChange",      129,  10, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_0}},
    {ESend::VehicleAction17,          "SendVehicleAction17",          129,  17, false, {LOW_PRIORITY,    RELIABLE,             0}},
    {ESend::VehicleRespawn,           "SendVehicleRespawn",           129,   5, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::VehicleCreate,            "SendVehicleCreate",            129,   6, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     1}},
    {ESend::VehicleRemove,            "SendVehicleRemove",            129,   7, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::TrainCreate,              "SendTrainCreate",              129,  21, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     1}},
    {ESend::TrainRemove,              "SendTrainRemove",              129,  22, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::VehicleHealth,            "SendVehicleHealth",            129,  10, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_2}},
    {ESend::VehicleColours,           "SendVehicleColours",           129,  11, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleRGBColour1,        "SendVehicleRGBColour1",        129,  12, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleRGBColour2,        "SendVehicleRGBColour2",        129,  13, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleSiren,             "SendVehicleSiren",             129,  14, false, {LOW_PRIORITY,    RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_1}},
    {ESend::VehicleSirenLight,        "SendVehicleSirenLight",        129,  15, false, {LOW_PRIORITY,    RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_1}},
    {ESend::VehicleExplode,           "SendVehicleExplode",           129,  19, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleFix,               "SendVehicleFix",               129,  20, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehiclePos,               "SendVehiclePos",               129,  26, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleAngle,             "SendVehicleAngle",             129,  27, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleEngineDamage,      "SendVehicleEngineDamage",      129,  30, false, {MEDIUM_PRIORITY, RELIABLE_SEQUENCED,   CHANNEL_SEQUENCED_2}},
    {ESend::VehicleLocked,            "SendVehicleLocked",            129,  32, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleAddon,             "SendVehicleAddon",             129,  33, false, {MEDIUM_PRIORITY, RELIABLE,             0}},
    {ESend::VehicleVelocity,          "SendVehicleVelocity",          129,  34, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleLightState,        "SendVehicleLightState",        129,  35, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleEngineState,       "SendVehicleEngineState",       129,  36, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleTaxiLight,         "SendVehicleTaxiLight",         129,  37, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleRadio,             "SendVehicleRadio",             129,  38, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleAlpha,             "SendVehicleAlpha",             129,  39, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleVirtualWorld,      "SendVehicleVirtualWorld",      129,  40, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleWheelStatus,       "SendVehicleWheelStatus",       129,  41, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::VehicleDoorStatus,        "SendVehicleDoorStatus",        129,  42, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::VehiclePanelStatus,       "SendVehiclePanelStatus",       129,  43, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::VehicleMarker,            "SendVehicleMarker",            129,  44, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::VehicleMarkerColour,      "SendVehicleMarkerColour",      129,  45, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::VehicleMarkerScale,       "SendVehicleMarkerScale",       129,  46, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::VehicleMarkerSprite,      "SendVehicleMarkerSprite",      129,  47, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::VehicleHandlingSlot,      "SendVehicleHandlingSlot",      129,  48, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::HandlingRecord,           "SendHandlingRecord",           129,  49, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::HandlingField,            "SendHandlingField",            129,  50, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     2}},
    {ESend::VehicleStreamIn,          "SendVehicleStreamIn",          129,   3, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     0}},
    {ESend::VehicleStreamOut,         "SendVehicleStreamOut",         129,   4, false, {MEDIUM_PRIORITY, RELIABLE_ORDERED,     0}},
    {ESend::PickupStreamIn,           "SendPickupStreamIn",           131,   1, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::PickupStreamOut,          "SendPickupStreamOut",          131,   2, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::PickupReshow,             "SendPickupReshow",             131,   3, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     1}},
    {ESend::CheckpointStreamIn,       "SendCheckpointStreamIn",       132,   4, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::CheckpointStreamOut,      "SendCheckpointStreamOut",      132,   5, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::SphereStreamIn,           "SendSphereStreamIn",           133,   4, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::SphereStreamOut,          "SendSphereStreamOut",          133,   5, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PrivateSphereStreamIn,    "SendPrivateSphereStreamIn",    133,   6, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::PrivateSphereStreamOut,   "SendPrivateSphereStreamOut",   133,   7, false, {LOW_PRIORITY,    RELIABLE_ORDERED,     2}},
    {ESend::FileListHeader,           "SendFileListHeader",             0,  34, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     0}},
    {ESend::FileListFile,             "SendFileListFile",               0,  35, false, {HIGH_PRIORITY,   RELIABLE_ORDERED,     0}},
    {ESend::FileListPushAck,          "SendFileListPushAck",            0,  36, false, {HIGH_PRIORITY,   RELIABLE,             0}},
    {ESend::KeyStates,                "SendKeyStates",                128,   0, false, RELAY_KEYS_TRIPLE},
    {ESend::OnFootSync,               "SendOnFootSync",               128,  10, false, RELAY_SYNC_TRIPLE},
    {ESend::OnFootPosition,           "SendOnFootPositionSync",       128,  11, false, RELAY_SYNC_TRIPLE},
    {ESend::PassengerSync,            "SendPassengerSync",            128,  12, false, RELAY_SYNC_TRIPLE},
    {ESend::TrainPassengerSync,       "SendTrainPassengerSync",       128,  13, false, RELAY_SYNC_TRIPLE},
    {ESend::WeaponSync,               "SendPlayerWeaponSync",         128,  18, false, RELAY_SYNC_TRIPLE},
    {ESend::WeaponVectorSync,         "SendPlayerWeaponVectorSync",   128,  19, false, RELAY_SYNC_TRIPLE},
    {ESend::PlayerEnteringVehicleDoor, "SendPlayerEnteringVehicleDoor", 128, 76, false, {MEDIUM_PRIORITY, RELIABLE,            0}},
};
// clang-format on

constexpr size_t SEND_ROWS = sizeof(SEND_TABLE) / sizeof(SEND_TABLE[0]);

// Proves what SendRow relies on: row i describes the message whose value is i. If the ChatToAll
// and ChatToPlayer rows changed places, row 16 would hold the value 17 and the result would be
// false.
constexpr bool SendTableInOrder() {
    for (size_t i = 0; i < SEND_ROWS; ++i)
        if (static_cast<size_t>(SEND_TABLE[i].id) != i) return false;
    // Catches rows missing at the end, which the loop cannot see: with the last row left out, the
    // remaining 189 would still match their indexes, but 189 is not 190.
    return SEND_ROWS == static_cast<size_t>(ESend::Count);
}
// Evaluated while compiling, so a misplaced row stops the build and costs nothing at run time.
static_assert(SendTableInOrder(), "SEND_TABLE rows must follow the order of ESend");

// Compares two texts inside a constant expression, where the standard strcmp cannot be relied on.
// Both pointers must be non-null and zero-terminated.
constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    // The loop stops at the first difference or at the end of `a`. "SendPlayerName" against
    // "SendPlayerNametag" stops with the terminator against 't', so a text that is only the
    // beginning of another is not equal to it.
    return *a == *b;
}
// A row copied without renaming its builder shows up here.
constexpr bool SendTableBuildersUnique() {
    // Compares each pair of rows once, because j starts after i: 190 rows make 190 * 189 / 2 =
    // 17955 comparisons. The work is done at compile time and grows with the square of the table,
    // and compilers limit how many steps a constant expression may take.
    for (size_t i = 0; i < SEND_ROWS; ++i)
        for (size_t j = i + 1; j < SEND_ROWS; ++j)
            if (SameText(SEND_TABLE[i].builder, SEND_TABLE[j].builder)) return false;
    return true;
}
// Covers builder names only. A copied row that got a new builder but kept the old family and
// sub-ID passes, because shared headers are allowed.
static_assert(SendTableBuildersUnique(), "two SEND_TABLE rows name the same builder");

// A direct index without a search or a range check. `message` must be a real message name, below
// Count. The reference points into the constant table and stays valid for the whole run.
constexpr const SSendEntry& SendRow(ESend message) {
    return SEND_TABLE[static_cast<size_t>(message)];
}
// Deliver asks for the triple here, with the name the builder gave for the header.
constexpr const CSendTriple& TripleOf(ESend message) {
    return SendRow(message).triple;
}

// Rows whose messages begin alike (a Write... twin shared by the sends to all and to one).
constexpr bool SameHeader(ESend a, ESend b) {
    // Compares just what decides the first bytes. VehicleHealthChange and VehicleHealth give true
    // although their channels differ; FileListHeader and FileListFile give false, because 34 and
    // 35 differ.
    return SendRow(a).family == SendRow(b).family && SendRow(a).subId == SendRow(b).subId &&
           SendRow(a).stamped == SendRow(b).stamped;
}

// Writes the row's header: the timestamp when the row is stamped, the family, the sub-ID.
// A family-0 row writes its library identifier alone.
inline void BeginMessage(ESend message, CBitWriter& w) {
    // Must run before any field is written, since the client finds the header at the start of the
    // stream; SendMessage calls it ahead of the field writer.
    const SSendEntry& row = SendRow(message);
    // Decided by the family alone, so the timestamp is left out here too. For FileListFile the
    // stream receives the one byte 35.
    if (row.family == 0) {
        w.WriteUInt8(row.subId);
        return;
    }
    // For PlayerTeam this passes family 128, sub-ID 21 and no timestamp; for Heartbeat 127, 3 and
    // a timestamp.
    WriteMessageHeader(row.family, row.subId, w, row.stamped);
}
