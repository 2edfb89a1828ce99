#include "net/query.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

#include "RakNetSocket2.h"
#include "RakNetTypes.h"
#include "RakPeer.h"
#include "RakPeerInterface.h"
#include "core/settings.h"
#include "platform/clock.h"

namespace {

constexpr const char* QUERY_VERSION_RULE = "0.1.0.17";
constexpr size_t MAX_QUERY_PLAYERS = 128;

// Reads bytes of one datagram; past its end every byte reads as 0, as clients expect of a
// short request.
class CQueryReader {
public:
    CQueryReader(const uint8_t* data, size_t length, size_t pos) : m_data(data), m_length(length), m_pos(pos) {}
    uint8_t Byte() {
        if (m_pos >= m_length) return 0;
        return m_data[m_pos++];
    }
    // Bits 0-6 count; while bit 7 is set further bytes follow, up to and including the first
    // one without it, and are skipped. Ends at the datagram's end, which reads as 0.
    uint8_t Mask() {
        uint8_t b = Byte();
        const uint8_t value = b & 0x7F;
        while (b & 0x80) b = Byte();
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos;
};

void PutByte(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

// Length byte (characters plus one), the characters, a zero. A text that would not fit the
// length byte is left out entirely, length byte included.
void PutString(std::vector<uint8_t>& out, const char* text, size_t length) {
    if (length + 1 > 255) return;
    out.push_back(static_cast<uint8_t>(length + 1));
    out.insert(out.end(), text, text + length);
    out.push_back(0);
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
    PutString(out, text.data(), text.size());
}

std::string BoundedText(const char* text, size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

// Published snapshot. Thread: written by the game loop, read by the receive thread.
std::mutex g_cacheMutex;
std::shared_ptr<const CQueryCache> g_cache;
// Calendar second of the last build. Thread: game loop only.
time_t g_lastBuildSecond = -1;

QueryPlayerSourceFn g_playerSource = &GatherQueryPlayerRows;  // game loop only
std::atomic<QueryBanCheckFn> g_banCheck{nullptr};
std::atomic<RakNet::RakPeerInterface*> g_peer{nullptr};
// The installed peer as the owner of the receive buffers (the socket does not know it).
std::atomic<RakNet::RNS2EventHandler*> g_bufferOwner{nullptr};
std::atomic<bool> g_active{false};

std::atomic<uint32_t> g_limitInfoPerAddress{CQueryBudgetSettings{}.info_per_address};
std::atomic<uint32_t> g_limitInfoTotal{CQueryBudgetSettings{}.info_total};
std::atomic<uint32_t> g_limitLargeTotal{CQueryBudgetSettings{}.large_total};
std::atomic<uint32_t> g_limitSmallPerAddress{CQueryBudgetSettings{}.small_per_address};
std::atomic<uint32_t> g_limitSmallTotal{CQueryBudgetSettings{}.small_total};

// The receive thread's budget; a mutex in case the peer listens on more than one socket.
std::mutex g_budgetMutex;
CQueryBudget g_budget;

uint32_t AddressKey(const RakNet::SystemAddress& address) {
    // IPv4 only in this build of the library; the port is left out so a browser that uses a
    // fresh port for each request is still one sender.
    return address.address.addr4.sin_addr.s_addr;
}

bool IsSenderBanned(const RakNet::SystemAddress& sender) {
    QueryBanCheckFn check = g_banCheck.load(std::memory_order_acquire);
    RakNet::RakPeerInterface* peer = g_peer.load(std::memory_order_acquire);
    if (!check && !peer) return false;
    char text[64];
    sender.ToString(false, text);
    return check ? check(text) : peer->IsBanned(text);
}

// The library's hook for every datagram its socket receives, before any handling of its own.
// Returning true passes the datagram on; a query is consumed here, and since the library
// then forgets the buffer, it is handed back to the library's pool.
// Thread: the library's socket receive thread.
bool OnIncomingDatagram(RakNet::RNS2RecvStruct* recv) {
    if (!g_active.load(std::memory_order_acquire) || recv->bytesRead < 6) return true;
    RakNet::RNS2EventHandler* owner = g_bufferOwner.load(std::memory_order_acquire);
    if (!owner) return true;
    const size_t length = static_cast<size_t>(recv->bytesRead);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(recv->data);
    if (!HandleQueryPacket(data, length, recv->systemAddress, recv->socket)) return true;
    owner->DeallocRNS2RecvStruct(recv, _FILE_AND_LINE_);
    return false;
}

}  // namespace

CQueryRequest ParseQueryRequest(const uint8_t* data, size_t length) {
    CQueryRequest req;
    if (length < sizeof QUERY_MAGIC || std::memcmp(data, QUERY_MAGIC, sizeof QUERY_MAGIC) != 0) return req;
    req.action = QueryAction::Drop;
    if (length > QUERY_MAX_REQUEST) return req;

    CQueryReader reader(data, length, 6);
    const uint8_t version = reader.Byte();
    req.operation = reader.Byte();
    if (version != 1) {
        req.action = QueryAction::Error;
        req.error_code = QUERY_ERROR_VERSION;
        return req;
    }
    if (req.operation & 0x80) {
        // Someone sent us a reply. Answer the two real reply kinds with an error, never an
        // error reply (0xFF): two servers must not bounce errors at each other.
        if (req.operation == 0x80 || req.operation == 0x81) {
            req.action = QueryAction::Error;
            req.error_code = QUERY_ERROR_IS_REPLY;
        }
        return req;
    }
    if (req.operation == 0) {
        req.action = QueryAction::Ping;
        return req;
    }
    if (req.operation != 1) return req;
    if (length < 9) {  // ends before its sections mask
        req.action = QueryAction::Error;
        req.error_code = QUERY_ERROR_SHORT;
        return req;
    }
    req.action = QueryAction::Info;
    req.sections = reader.Mask();
    if (req.sections & QUERY_SECTION_INFO) req.info_fields = reader.Mask();
    if (req.sections & QUERY_SECTION_UNUSED) reader.Mask();
    if (req.sections & QUERY_SECTION_PLAYERS) req.player_fields = reader.Mask();
    const bool playersWritten = (req.sections & QUERY_OFFERED_SECTIONS & QUERY_SECTION_PLAYERS) != 0;
    if (playersWritten && (req.player_fields & QUERY_OFFERED_PLAYER_FIELDS & QUERY_PLAYER_FIELD_SUBFIELDS))
        req.player_subfields = reader.Mask();
    return req;
}

void WriteQueryReplyHeader(std::vector<uint8_t>& out, uint8_t operation) {
    out.insert(out.end(), QUERY_MAGIC, QUERY_MAGIC + sizeof QUERY_MAGIC);
    out.push_back(1);
    out.push_back(operation);
}

bool WriteQueryReply(const CQueryRequest& request, const CQueryCache* cache, std::vector<uint8_t>& out) {
    out.clear();
    switch (request.action) {
        case QueryAction::Ping:
            WriteQueryReplyHeader(out, 0x80);
            return true;
        case QueryAction::Error:
            WriteQueryReplyHeader(out, 0xFF);
            PutByte(out, request.error_code);
            return true;
        case QueryAction::Info:
            if (cache) break;
            return false;
        default:
            return false;
    }

    WriteQueryReplyHeader(out, 0x81);
    PutByte(out, cache->format);
    const uint8_t sections = cache->sections & request.sections;
    PutByte(out, sections);

    if (sections & QUERY_SECTION_INFO) {
        const uint8_t fields = cache->info_fields & request.info_fields;
        PutByte(out, fields);
        if (fields & 0x01) PutString(out, cache->product);
        if (fields & 0x02) PutByte(out, cache->flags);
        if (fields & 0x04) PutString(out, cache->server_name);
        if (fields & 0x08) PutString(out, cache->gamemode_name);
        if (fields & 0x10) PutString(out, cache->map_name);
        if (fields & 0x20) PutByte(out, cache->player_count);
        if (fields & 0x40) PutByte(out, cache->max_players);
    }

    if (sections & QUERY_SECTION_PLAYERS) {
        const size_t count = std::min(cache->players.size(), MAX_QUERY_PLAYERS);
        const uint8_t fields = QUERY_OFFERED_PLAYER_FIELDS & request.player_fields;
        const uint8_t sub = QUERY_OFFERED_PLAYER_SUBFIELDS & request.player_subfields;
        PutByte(out, static_cast<uint8_t>(count));
        if (count != 0) PutByte(out, fields);
        // The sub-field mask goes out whenever bit 6 is selected, with no players too:
        // browsers read it before they look at the count.
        if (fields & QUERY_PLAYER_FIELD_SUBFIELDS) PutByte(out, sub);
        for (size_t i = 0; i < count; ++i) {
            const CQueryPlayerRow& p = cache->players[i];
            if (fields & 0x01) PutByte(out, p.id);
            // Straight from the row: a name copied into a string would allocate per reply.
            if (fields & 0x02) PutString(out, p.name, strnlen(p.name, sizeof p.name - 1));
            if (fields & 0x08) PutU32(out, static_cast<uint32_t>(p.score));
            if (fields & 0x10) PutU32(out, static_cast<uint32_t>(p.kills));
            if (fields & 0x20) PutU32(out, static_cast<uint32_t>(p.deaths));
            if (fields & QUERY_PLAYER_FIELD_SUBFIELDS) {
                if (sub & 0x01) PutU16(out, p.ping);
                if (sub & 0x02) PutU64(out, p.accept_time);
                if (sub & 0x04) {
                    PutFloat(out, p.x);
                    PutFloat(out, p.y);
                    PutFloat(out, p.z);
                }
                if (sub & 0x08) PutByte(out, p.health);
                if (sub & 0x10) PutByte(out, p.armour);
                if (sub & 0x20) PutByte(out, p.skin);
            }
        }
    }

    if (sections & QUERY_SECTION_RULES) {
        const size_t count = std::min<size_t>(cache->rules.size(), MAX_SERVER_RULES);
        PutByte(out, static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i) {
            PutString(out, cache->rules[i].key);
            PutString(out, cache->rules[i].value);
        }
    }
    return true;
}

std::shared_ptr<const CQueryCache> MakeQueryCache(const std::vector<CQueryPlayerRow>& players) {
    auto cache = std::make_shared<CQueryCache>();
    const CServerSettings& s = g_settings;
    if (s.password_flag) cache->flags |= 0x01;
    cache->server_name = BoundedText(s.server_name, sizeof s.server_name);
    cache->gamemode_name = BoundedText(s.gamemode_name, sizeof s.gamemode_name);
    cache->map_name = BoundedText(s.map_name, sizeof s.map_name);
    cache->max_players = s.max_players;

    const size_t count = std::min(players.size(), MAX_QUERY_PLAYERS);
    cache->players.assign(players.begin(), players.begin() + static_cast<std::ptrdiff_t>(count));
    for (CQueryPlayerRow& row : cache->players) row.name[sizeof row.name - 1] = '\0';
    cache->player_count = static_cast<uint8_t>(count);

    cache->rules.reserve(8);
    cache->rules.push_back({"Version", QUERY_VERSION_RULE});
    if (s.website[0]) cache->rules.push_back({"Website", BoundedText(s.website, sizeof s.website)});
    if (s.owner[0]) cache->rules.push_back({"Owner", BoundedText(s.owner, sizeof s.owner)});
    for (int i = 0; i < MAX_SERVER_RULES && cache->rules.size() < static_cast<size_t>(MAX_SERVER_RULES); ++i) {
        const CServerRule& rule = s.server_rule[i];
        if (!rule.key[0]) break;
        cache->rules.push_back(
            {BoundedText(rule.key, sizeof rule.key - 1), BoundedText(rule.value, sizeof rule.value - 1)});
    }
    return cache;
}

void BuildQueryCacheFrom(const std::vector<CQueryPlayerRow>& players) {
    std::shared_ptr<const CQueryCache> cache = MakeQueryCache(players);
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache = std::move(cache);
}

void BuildQueryCache() {
    const time_t now = std::time(nullptr);
    if (now == g_lastBuildSecond) return;
    g_lastBuildSecond = now;
    std::vector<CQueryPlayerRow> rows;
    if (g_playerSource) g_playerSource(rows);
    BuildQueryCacheFrom(rows);
}

std::shared_ptr<const CQueryCache> GetQueryCache() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    return g_cache;
}

void SetQueryPlayerSource(QueryPlayerSourceFn fn) {
    g_playerSource = fn;
}

void SetQueryBanCheck(QueryBanCheckFn fn) {
    g_banCheck.store(fn, std::memory_order_release);
}

void SetQueryBudgetSettings(const CQueryBudgetSettings& settings) {
    g_limitInfoPerAddress.store(std::max<uint32_t>(1, settings.info_per_address));
    g_limitInfoTotal.store(std::max<uint32_t>(1, settings.info_total));
    g_limitLargeTotal.store(std::max<uint32_t>(1, settings.large_total));
    g_limitSmallPerAddress.store(std::max<uint32_t>(1, settings.small_per_address));
    g_limitSmallTotal.store(std::max<uint32_t>(1, settings.small_total));
}

CQueryBudgetSettings GetQueryBudgetSettings() {
    CQueryBudgetSettings s;
    s.info_per_address = g_limitInfoPerAddress.load();
    s.info_total = g_limitInfoTotal.load();
    s.large_total = g_limitLargeTotal.load();
    s.small_per_address = g_limitSmallPerAddress.load();
    s.small_total = g_limitSmallTotal.load();
    return s;
}

// ---- reply budget ----------------------------------------------------------------------------

void CQueryBudget::CBucket::Refill(uint64_t now_ms, uint32_t per_second) {
    const uint64_t capacity = static_cast<uint64_t>(per_second) * 1000;
    if (!primed) {
        primed = true;
        tokens = capacity;
        last_ms = now_ms;
        return;
    }
    if (now_ms > last_ms) {
        // Capped before multiplying: a full bucket is one second's worth anyway.
        const uint64_t elapsed = std::min<uint64_t>(now_ms - last_ms, 1000);
        tokens += elapsed * per_second;
    }
    last_ms = now_ms;
    if (tokens > capacity) tokens = capacity;  // also when the limit was lowered
}

CQueryBudget::CSlot& CQueryBudget::FindSlot(uint32_t address, uint64_t now_ms) {
    const size_t start = static_cast<size_t>((address * 2654435761u) >> 16) % TABLE_SIZE;
    CSlot* freeSlot = nullptr;
    CSlot* stalest = nullptr;
    for (size_t i = 0; i < PROBE; ++i) {
        CSlot& slot = m_slots[(start + i) % TABLE_SIZE];
        if (slot.used && slot.address == address) return slot;
        if (!slot.used) {
            if (!freeSlot) freeSlot = &slot;
        } else if (!stalest || slot.seen_ms < stalest->seen_ms) {
            stalest = &slot;
        }
    }
    // A reused slot starts with full buckets: only addresses nobody has heard from lately lose
    // their record.
    CSlot& slot = freeSlot ? *freeSlot : *stalest;
    slot = CSlot{};
    slot.used = true;
    slot.address = address;
    slot.seen_ms = now_ms;
    return slot;
}

bool CQueryBudget::HasAddressBudget(uint32_t address, uint64_t now_ms, Kind kind, const CQueryBudgetSettings& limits) {
    CSlot& slot = FindSlot(address, now_ms);
    CBucket& bucket = kind == Kind::Info ? slot.info : slot.small;
    const uint32_t limit = kind == Kind::Info ? limits.info_per_address : limits.small_per_address;
    bucket.Refill(now_ms, limit);
    return bucket.Has(limit);
}

bool CQueryBudget::Take(uint32_t address, uint64_t now_ms, Kind kind, size_t reply_bytes,
                        const CQueryBudgetSettings& limits) {
    CSlot& slot = FindSlot(address, now_ms);
    slot.seen_ms = now_ms;
    CBucket* buckets[3];
    uint32_t rates[3];
    size_t n = 0;
    if (kind == Kind::Info) {
        buckets[n] = &slot.info, rates[n++] = limits.info_per_address;
        buckets[n] = &m_infoTotal, rates[n++] = limits.info_total;
        if (reply_bytes > QUERY_LARGE_REPLY) buckets[n] = &m_largeTotal, rates[n++] = limits.large_total;
    } else {
        buckets[n] = &slot.small, rates[n++] = limits.small_per_address;
        buckets[n] = &m_smallTotal, rates[n++] = limits.small_total;
    }
    for (size_t i = 0; i < n; ++i) {
        buckets[i]->Refill(now_ms, rates[i]);
        if (!buckets[i]->Has(rates[i])) return false;
    }
    for (size_t i = 0; i < n; ++i) buckets[i]->tokens -= 1000;
    return true;
}

void CQueryBudget::Reset() {
    for (CSlot& slot : m_slots) slot = CSlot{};
    m_infoTotal = CBucket{};
    m_largeTotal = CBucket{};
    m_smallTotal = CBucket{};
}

// ---- handler ---------------------------------------------------------------------------------

bool SendQueryReply(RakNet::RakNetSocket2* socket, const RakNet::SystemAddress& to, const uint8_t* data,
                    size_t length) {
    if (!socket || length == 0) return false;
    if (socket->IsBerkleySocket()) {
        // The library's own send may block on a full socket buffer; a browser's reply is not
        // worth stalling the receive thread for, so it is dropped instead.
        const int fd = static_cast<RakNet::RNS2_Berkley*>(socket)->GetSocket();
        const ssize_t sent = ::sendto(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&to.address.addr4), sizeof(sockaddr_in));
        return sent == static_cast<ssize_t>(length);
    }
    RakNet::RNS2_SendParameters params;
    params.data = const_cast<char*>(reinterpret_cast<const char*>(data));
    params.length = static_cast<int>(length);
    params.systemAddress = to;
    return socket->Send(&params, _FILE_AND_LINE_) > 0;
}

bool HandleQueryPacket(const uint8_t* data, size_t length, const RakNet::SystemAddress& sender,
                       RakNet::RakNetSocket2* socket) {
    const CQueryRequest request = ParseQueryRequest(data, length);
    if (request.action == QueryAction::NotQuery) return false;
    if (request.action == QueryAction::Drop) return true;
    if (IsSenderBanned(sender)) return true;

    const CQueryBudget::Kind kind =
        request.action == QueryAction::Info ? CQueryBudget::Kind::Info : CQueryBudget::Kind::Small;
    const CQueryBudgetSettings limits = GetQueryBudgetSettings();
    const uint32_t key = AddressKey(sender);
    const uint64_t now = qf::GetTimeMs();
    {
        // Checked before the reply is written, so a flooding address costs no more than this.
        std::lock_guard<std::mutex> lock(g_budgetMutex);
        if (!g_budget.HasAddressBudget(key, now, kind, limits)) return true;
    }

    std::shared_ptr<const CQueryCache> cache;
    if (request.action == QueryAction::Info) {
        cache = GetQueryCache();
        if (!cache) return true;  // nothing built yet
    }
    // Kept per thread so its capacity is reused from one reply to the next.
    thread_local std::vector<uint8_t> reply;
    if (!WriteQueryReply(request, cache.get(), reply)) return true;
    {
        std::lock_guard<std::mutex> lock(g_budgetMutex);
        if (!g_budget.Take(key, now, kind, reply.size(), limits)) return true;
    }
    SendQueryReply(socket, sender, reply.data(), reply.size());
    return true;
}

void InstallQueryHandler(RakNet::RakPeerInterface* peer) {
    if (!peer) return;
    g_lastBuildSecond = -1;
    BuildQueryCache();
    {
        std::lock_guard<std::mutex> lock(g_budgetMutex);
        g_budget.Reset();
    }
    g_peer.store(peer, std::memory_order_release);
    g_bufferOwner.store(static_cast<RakNet::RakPeer*>(peer), std::memory_order_release);
    g_active.store(true, std::memory_order_release);
    peer->SetIncomingDatagramEventHandler(&OnIncomingDatagram);
}

void UninstallQueryHandler(RakNet::RakPeerInterface* peer) {
    // The library's hook pointer stays set (it is read without a lock on the receive thread);
    // the hook passes everything on while inactive. The peer's receive threads end in its
    // Shutdown, before it can be destroyed, so a call still running here finishes first.
    g_active.store(false, std::memory_order_release);
    if (peer && g_peer.load() != peer) return;
    g_peer.store(nullptr, std::memory_order_release);
    g_bufferOwner.store(nullptr, std::memory_order_release);
}

bool AddServerRule(const char* key, const char* value) {
    if (!key || !key[0]) return false;
    // Matched as it would be stored: a key longer than 31 characters replaces its own record
    // instead of adding a copy each time.
    char stored[sizeof(CServerRule::key)];
    CopyBounded(stored, sizeof stored, key);
    for (CServerRule& rule : g_settings.server_rule) {
        if (rule.key[0] && std::strcmp(rule.key, stored) != 0) continue;
        if (!rule.key[0]) CopyBounded(rule.key, sizeof rule.key, stored);
        CopyBounded(rule.value, sizeof rule.value, value ? value : "");
        return true;
    }
    return false;
}
