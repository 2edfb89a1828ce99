#pragma once
// Query protocol on the game port (connectionless datagrams beginning FF FF "QGP" 00).
//
// Threads: the snapshot of the server state is built on the game loop and published as an
// immutable object; queries are parsed and answered on the network library's socket receive
// thread, which reads nothing but that snapshot, the reply budget and the ban check.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RakNet {
class RakPeerInterface;
class RakNetSocket2;
struct SystemAddress;
}  // namespace RakNet

// The first six bytes of every request and reply.
constexpr uint8_t QUERY_MAGIC[6] = {0xFF, 0xFF, 'Q', 'G', 'P', 0};
// Longer queries are dropped unanswered.
constexpr size_t QUERY_MAX_REQUEST = 2048;
// Information replies above this size count against the budget of large replies.
constexpr size_t QUERY_LARGE_REPLY = 1400;

constexpr uint8_t QUERY_SECTION_INFO = 0x01;
constexpr uint8_t QUERY_SECTION_PLAYERS = 0x02;
constexpr uint8_t QUERY_SECTION_UNUSED = 0x04;  // requested masks are read and ignored
constexpr uint8_t QUERY_SECTION_RULES = 0x08;
constexpr uint8_t QUERY_OFFERED_SECTIONS = QUERY_SECTION_INFO | QUERY_SECTION_PLAYERS | QUERY_SECTION_RULES;
constexpr uint8_t QUERY_OFFERED_INFO_FIELDS = 0x7F;
constexpr uint8_t QUERY_OFFERED_PLAYER_FIELDS = 0x7B;  // bit 2 is never written
constexpr uint8_t QUERY_OFFERED_PLAYER_SUBFIELDS = 0x3F;
constexpr uint8_t QUERY_PLAYER_FIELD_SUBFIELDS = 0x40;

// Error codes of the error reply (operation byte 0xFF).
constexpr uint8_t QUERY_ERROR_IS_REPLY = 0;
constexpr uint8_t QUERY_ERROR_VERSION = 1;
constexpr uint8_t QUERY_ERROR_SHORT = 4;

// One player as the snapshot keeps him. Filled by the player table on the game loop.
struct CQueryPlayerRow {
    uint8_t id = 0;
    char name[32] = "";  // at most 31 characters
    int32_t score = 0;
    int32_t kills = 0;
    int32_t deaths = 0;
    uint16_t ping = 0;         // the player's int16 ping as it is (-1 unknown reads 0xFFFF)
    uint64_t accept_time = 0;  // ms of the server clock when his connect request was accepted
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint8_t health = 0;
    uint8_t armour = 0;
    uint8_t skin = 0;
};

// Immutable once published: information replies are written from it.
struct CQueryCache {
    struct Rule {
        std::string key;
        std::string value;
    };
    uint8_t format = 1;
    uint8_t sections = QUERY_OFFERED_SECTIONS;
    uint8_t info_fields = QUERY_OFFERED_INFO_FIELDS;
    std::string product = "Quillfast";
    uint8_t flags = 0x04;  // bit 0: a join password is set; bit 2: always set
    std::string server_name;
    std::string gamemode_name;
    std::string map_name;
    uint8_t player_count = 0;
    uint8_t max_players = 0;
    std::vector<CQueryPlayerRow> players;  // in player-list order
    std::vector<Rule> rules;               // at most 128
};

enum class QueryAction {
    NotQuery,  // not ours: the library handles it
    Drop,      // a query that gets no reply
    Ping,
    Info,
    Error,
};

// A decoded request. Masks hold bits 0-6 only; continuation bytes are skipped.
struct CQueryRequest {
    QueryAction action = QueryAction::NotQuery;
    uint8_t operation = 0;
    uint8_t error_code = 0;
    uint8_t sections = 0;
    uint8_t info_fields = 0;
    uint8_t player_fields = 0;
    uint8_t player_subfields = 0;
};

// Decodes one datagram. Never reads past data + length; bytes past the end read as 0.
CQueryRequest ParseQueryRequest(const uint8_t* data, size_t length);
// Writes the whole reply datagram (header and body) for a request whose action is Ping, Info
// or Error; cache is needed for Info only. Returns false (out empty) for other actions.
bool WriteQueryReply(const CQueryRequest& request, const CQueryCache* cache, std::vector<uint8_t>& out);
// Writes the 8-byte header: magic, version 1, the reply's operation byte.
void WriteQueryReplyHeader(std::vector<uint8_t>& out, uint8_t operation);

// Snapshot from the given rows and the current settings (rules included). Thread: game loop.
std::shared_ptr<const CQueryCache> MakeQueryCache(const std::vector<CQueryPlayerRow>& players);
// Builds the snapshot from these rows and publishes it at once. Thread: game loop.
void BuildQueryCacheFrom(const std::vector<CQueryPlayerRow>& players);
// Rebuilds the snapshot when the calendar second differs from the last build's, gathering the
// rows through the registered player source. Cheap otherwise: call it every tick. Thread: game loop.
void BuildQueryCache();
// The published snapshot (null before the first build). Thread: any.
std::shared_ptr<const CQueryCache> GetQueryCache();

// How the rows are gathered: fn appends one row per connected player in list order.
// Thread: game loop (called from BuildQueryCache only).
using QueryPlayerSourceFn = void (*)(std::vector<CQueryPlayerRow>& rows);
void SetQueryPlayerSource(QueryPlayerSourceFn fn);
// The default source: every player of the player list, in its order.
void GatherQueryPlayerRows(std::vector<CQueryPlayerRow>& rows);

// The ban check of query senders: the dotted address in, true when banned. It runs on the
// library's receive thread, so it must be thread-safe. Unset, the installed peer's own address
// ban list is asked (RakPeer::IsBanned locks its ban list).
using QueryBanCheckFn = bool (*)(const char* address);
void SetQueryBanCheck(QueryBanCheckFn fn);

// Limits of the reply budget, in replies per second on the millisecond clock. Each bucket holds
// one second's worth, so a burst up to the limit is answered at once. Values below 1 count as 1.
struct CQueryBudgetSettings {
    uint32_t info_per_address = 10;   // information replies to one address
    uint32_t info_total = 500;        // information replies to everyone
    uint32_t large_total = 50;        // information replies longer than QUERY_LARGE_REPLY bytes
    uint32_t small_per_address = 20;  // ping and error replies to one address
    uint32_t small_total = 2000;      // ping and error replies to everyone
};
void SetQueryBudgetSettings(const CQueryBudgetSettings& settings);
CQueryBudgetSettings GetQueryBudgetSettings();

// Token buckets per address (a fixed table: no allocation per datagram) and for all senders.
// Not thread-safe by itself: the query handler serialises its calls.
class CQueryBudget {
public:
    static constexpr size_t TABLE_SIZE = 2048;  // addresses tracked at once
    static constexpr size_t PROBE = 16;         // slots tried before the stalest one is reused

    enum class Kind { Small, Info };

    // True when the address still has budget for one reply of this kind (consumes nothing).
    bool HasAddressBudget(uint32_t address, uint64_t now_ms, Kind kind, const CQueryBudgetSettings& limits);
    // Takes one reply of reply_bytes from every bucket it counts against, when all have one;
    // otherwise takes nothing and returns false.
    bool Take(uint32_t address, uint64_t now_ms, Kind kind, size_t reply_bytes, const CQueryBudgetSettings& limits);
    void Reset();

private:
    struct CBucket {
        uint64_t tokens = 0;  // thousandths of a reply
        uint64_t last_ms = 0;
        bool primed = false;
        void Refill(uint64_t now_ms, uint32_t per_second);
        bool Has(uint32_t per_second) const { return tokens >= 1000 && per_second > 0; }
    };
    struct CSlot {
        uint32_t address = 0;
        bool used = false;
        uint64_t seen_ms = 0;
        CBucket info;
        CBucket small;
    };
    CSlot& FindSlot(uint32_t address, uint64_t now_ms);

    CSlot m_slots[TABLE_SIZE];
    CBucket m_infoTotal;
    CBucket m_largeTotal;
    CBucket m_smallTotal;
};

// Decides and answers one datagram: true when it was a query (answered or not), false when it
// is not one. socket may be null (nothing is sent). Thread: the library's receive thread.
bool HandleQueryPacket(const uint8_t* data, size_t length, const RakNet::SystemAddress& sender,
                       RakNet::RakNetSocket2* socket);
// Sends a finished reply datagram to the sender from the socket the request came in on,
// without waiting when the socket buffer is full. Thread: the library's receive thread.
bool SendQueryReply(RakNet::RakNetSocket2* socket, const RakNet::SystemAddress& to, const uint8_t* data, size_t length);

// Hooks the query handler into the peer's datagram path, builds the first snapshot and starts
// the reply budget afresh. Call it before the peer's Startup (it works after too, but the
// library reads its hook pointer on its receive thread without a lock). Thread: game loop.
void InstallQueryHandler(RakNet::RakPeerInterface* peer);
// Stops answering: from then on every datagram goes to the library untouched. Call it before
// the peer is shut down. Thread: game loop (or the updater, with the peer guard held).
void UninstallQueryHandler(RakNet::RakPeerInterface* peer);
// Adds or replaces a custom rule (console "server_rule", native SetServerRule); false when the
// key is empty or all rules are taken by other keys. Thread: game loop / main.
bool AddServerRule(const char* key, const char* value);
