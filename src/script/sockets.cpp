#include "script/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RakNetTypes.h"
#include "TCPInterface.h"
#include "core/containers.h"
#include "platform/clock.h"
#include "script/host_api.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "script/script_entity.h"

CScriptSocketTable ScriptSocketTable;

// One connection attempt. The fields below `port` are guarded by g_attemptMutex.
struct SocketConnectAttempt {
    std::shared_ptr<RakNet::TCPInterface> tcp;
    std::string host;
    uint16_t port = 0;
    bool cancelled = false;  // the socket let go of it: the worker stops and frees the TCP object
    bool timedOut = false;   // pending too long: aborted, and failed for its socket, which keeps the TCP object
    bool running = false;
    bool done = false;
    bool ok = false;
    uint64_t startedMs = 0;
    RakNet::SystemAddress address;
};

namespace {

std::mutex g_attemptMutex;
std::condition_variable g_attemptWake;
std::deque<std::shared_ptr<SocketConnectAttempt>> g_attemptQueue;
std::shared_ptr<SocketConnectAttempt> g_currentAttempt;
std::thread g_attemptWorker;
bool g_attemptQuit = false;

// The first IPv4 address of the host, dotted; false when it has none.
bool ResolveHost(const std::string& host, char (&dotted)[INET_ADDRSTRLEN]) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        ok = inet_ntop(AF_INET, &in->sin_addr, dotted, sizeof dotted) != nullptr;
    }
    freeaddrinfo(found);
    return ok;
}

void AttemptWorkerLoop() {
    std::unique_lock<std::mutex> lock(g_attemptMutex);
    for (;;) {
        g_attemptWake.wait(lock, [] { return g_attemptQuit || !g_attemptQueue.empty(); });
        if (g_attemptQueue.empty()) return;  // quitting with nothing left
        std::shared_ptr<SocketConnectAttempt> attempt = g_attemptQueue.front();
        g_attemptQueue.pop_front();
        bool cancelled = attempt->cancelled || g_attemptQuit;
        if (!cancelled) {
            attempt->running = true;
            attempt->startedMs = qf::GetTimeMs();
            g_currentAttempt = attempt;
        }
        lock.unlock();
        RakNet::SystemAddress address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        if (!cancelled) {
            char dotted[INET_ADDRSTRLEN] = "";
            bool resolved = ResolveHost(attempt->host, dotted);
            bool stillWanted;
            {
                std::lock_guard<std::mutex> check(g_attemptMutex);
                stillWanted = !attempt->cancelled && !attempt->timedOut;
            }
            if (resolved && stillWanted) address = attempt->tcp->Connect(dotted, attempt->port, true, AF_INET);
        }
        lock.lock();
        g_currentAttempt.reset();
        attempt->running = false;
        attempt->done = true;
        attempt->ok = address != RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        attempt->address = address;
        cancelled = attempt->cancelled;
        if (cancelled) {
            // Nobody reads it any more: the TCP object is stopped and freed here, off the tick.
            std::shared_ptr<RakNet::TCPInterface> tcp = std::move(attempt->tcp);
            lock.unlock();
            tcp->Stop();
            tcp.reset();
            lock.lock();
        }
    }
}

void QueueAttempt(const std::shared_ptr<SocketConnectAttempt>& attempt) {
    std::lock_guard<std::mutex> lock(g_attemptMutex);
    if (!g_attemptWorker.joinable()) {
        g_attemptQuit = false;
        g_attemptWorker = std::thread(AttemptWorkerLoop);
    }
    g_attemptQueue.push_back(attempt);
    g_attemptWake.notify_one();
}

// Aborts the running attempt when it was let go of or has taken too long; the latter is
// reported as failed by its socket's pump. Only the socket lets go of an attempt: its TCP
// object may still be in use by the pump. Called once per tick.
void WatchCurrentAttempt() {
    std::lock_guard<std::mutex> lock(g_attemptMutex);
    SocketConnectAttempt* attempt = g_currentAttempt.get();
    if (!attempt || !attempt->running) return;
    if (!attempt->cancelled && qf::GetTimeMs() < attempt->startedMs + SOCKET_CONNECT_TIMEOUT_MS) return;
    if (!attempt->cancelled) attempt->timedOut = true;
    // A blocking connect that began after the first abort is caught by the next tick's.
    if (attempt->tcp) attempt->tcp->QfAbortBlockingConnects();
}

void StopAttemptWorker() {
    {
        std::lock_guard<std::mutex> lock(g_attemptMutex);
        g_attemptQuit = true;
        for (const auto& attempt : g_attemptQueue) attempt->cancelled = true;
        if (g_currentAttempt) {
            g_currentAttempt->cancelled = true;
            if (g_currentAttempt->tcp) g_currentAttempt->tcp->QfAbortBlockingConnects();
        }
        g_attemptWake.notify_one();
    }
    // The worker ends only once it has taken (and, all being cancelled, stopped) every attempt.
    if (g_attemptWorker.joinable()) g_attemptWorker.join();
}

ScriptEntityRef SocketRef(const CScriptSocket* socket) {
    return ScriptEntityRef{SCRIPT_ENTITY_SOCKET, socket->m_id, -1};
}

void DestroyOwnedSocket(const ScriptEntityRef& ref) {
    CScriptSocket* socket = ScriptSocketTable.Lookup(ref.id);
    if (!socket) return;
    socket->m_filedIn = nullptr;  // the record has already unlisted it
    DeleteScriptSocket(socket);
}

// The received bytes of one packet, cut at the first zero byte; reused, so the pump does not
// allocate once it has seen its largest packet.
std::vector<char> g_packetText;

}  // namespace

CScriptSocket::CScriptSocket(size_t id)
    : m_id(static_cast<uint8_t>(id)),
      m_remote(RakNet::UNASSIGNED_SYSTEM_ADDRESS),
      m_tcp(std::make_shared<RakNet::TCPInterface>()) {
    for (RakNet::SystemAddress& entry : m_clients.entries) entry = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
}

CScriptSocket::~CScriptSocket() {
    Stop();
}

void CScriptSocket::AbandonAttempt() {
    if (!m_attempt) return;
    {
        std::lock_guard<std::mutex> lock(g_attemptMutex);
        if (m_attempt->done) {
            // It has returned: the TCP object is ours again and is stopped below as usual.
            m_attempt.reset();
            return;
        }
        m_attempt->cancelled = true;
    }
    m_attempt.reset();
    m_tcp = std::make_shared<RakNet::TCPInterface>();
    m_tcpRunning = false;
}

void CScriptSocket::StopTcp() {
    if (m_tcpRunning) m_tcp->Stop();
    m_tcpRunning = false;
}

bool CScriptSocket::Start(uint16_t port, uint16_t maxClients) {
    if (!m_tcp || m_started || m_attempt) return false;
    StopTcp();  // the client layer of a failed attempt
    uint16_t slots = maxClients > MAX_SOCKET_CLIENTS ? MAX_SOCKET_CLIENTS : maxClients;
    if (slots == 0) slots = 1;
    if (!m_tcp->Start(port, slots, slots)) return false;
    m_tcpRunning = true;
    m_started = true;
    m_serverMode = true;
    return true;
}

bool CScriptSocket::Connect(const char* host, uint16_t port) {
    if (!m_tcp || m_started || m_attempt || !host) return false;
    if (!m_tcpRunning) {
        if (!m_tcp->Start(0, 0, 1)) return false;
        m_tcpRunning = true;
    }
    m_serverMode = false;
    m_remote = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    auto attempt = std::make_shared<SocketConnectAttempt>();
    attempt->tcp = m_tcp;
    attempt->host = host;
    attempt->port = port;
    m_attempt = attempt;
    QueueAttempt(attempt);
    return false;
}

void CScriptSocket::Stop() {
    AbandonAttempt();
    StopTcp();
    for (size_t i = 0; i < MAX_SOCKET_CLIENTS; ++i) {
        m_clients.entries[i] = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        m_closedPending[i] = false;
    }
    m_clients.count = 0;
    m_remote = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    m_started = false;
    m_serverMode = false;
}

void CScriptSocket::Send(const char* text, uint8_t index) {
    if (!m_tcp || !m_tcpRunning || !text) return;
    const unsigned length = static_cast<unsigned>(strlen(text));
    if (m_serverMode) {
        if (index == SOCKET_ALL_CLIENTS) {
            for (const RakNet::SystemAddress& entry : m_clients.entries)
                if (entry != RakNet::UNASSIGNED_SYSTEM_ADDRESS) m_tcp->Send(text, length, entry, false);
        } else if (index < MAX_SOCKET_CLIENTS && m_clients.entries[index] != RakNet::UNASSIGNED_SYSTEM_ADDRESS) {
            m_tcp->Send(text, length, m_clients.entries[index], false);
        }
        return;
    }
    if (m_remote != RakNet::UNASSIGNED_SYSTEM_ADDRESS) m_tcp->Send(text, length, m_remote, false);
}

void CScriptSocket::CloseClient(uint8_t index) {
    if (!m_serverMode || !m_tcpRunning || index >= MAX_SOCKET_CLIENTS) return;
    RakNet::SystemAddress& entry = m_clients.entries[index];
    if (entry == RakNet::UNASSIGNED_SYSTEM_ADDRESS) return;
    m_tcp->CloseConnection(entry);
    m_closedPending[index] = true;
    m_closedAddress[index] = entry;
    entry = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    --m_clients.count;
}

void CScriptSocket::SetDataFunc(const char* name) {
    CopyStringBounded(m_dataFunc, name ? name : "", sizeof(m_dataFunc));
}
void CScriptSocket::SetNewConnFunc(const char* name) {
    CopyStringBounded(m_newConnFunc, name ? name : "", sizeof(m_newConnFunc));
}
void CScriptSocket::SetLostConnFunc(const char* name) {
    CopyStringBounded(m_lostConnFunc, name ? name : "", sizeof(m_lostConnFunc));
}

int CScriptSocket::FindClient(const RakNet::SystemAddress& address) const {
    for (size_t i = 0; i < MAX_SOCKET_CLIENTS; ++i)
        if (m_clients.entries[i] != RakNet::UNASSIGNED_SYSTEM_ADDRESS && m_clients.entries[i] == address)
            return static_cast<int>(i);
    return -1;
}

namespace {

// The socket itself, its Socket instance first among the arguments.
CScript* BeginSocketCall(CScriptSocket& socket, const char* func) {
    if (!socket.m_owner || !func[0]) return nullptr;
    CScript* owner = socket.m_owner;
    owner->BeginCall(func);
    owner->PushEntity(SocketRef(&socket));
    return owner;
}

void PushAddress(CScript& script, const RakNet::SystemAddress& address) {
    char ip[64] = "";
    address.ToString(false, ip);
    script.PushString(ip);
    script.PushInteger(address.GetPort());
}

}  // namespace

bool CScriptSocket::ReportClient(const char* func, int index, const RakNet::SystemAddress& address) {
    const CEntityHandle self = ScriptSocketTable.HandleOf(this);
    CScript* owner = BeginSocketCall(*this, func);
    if (!owner) return true;
    owner->PushInteger(index);
    PushAddress(*owner, address);
    owner->EndCall();
    return ScriptSocketTable.ResolveExact(self) != nullptr;
}

bool CScriptSocket::AcceptClient(const RakNet::SystemAddress& incoming) {
    int index = SOCKET_ALL_CLIENTS;
    for (size_t i = 0; i < MAX_SOCKET_CLIENTS; ++i) {
        if (m_clients.entries[i] == RakNet::UNASSIGNED_SYSTEM_ADDRESS) {
            m_clients.entries[i] = incoming;
            ++m_clients.count;
            index = static_cast<int>(i);
            break;
        }
    }
    return ReportClient(m_newConnFunc, index, incoming);
}

bool CScriptSocket::Pump() {
    const CEntityHandle self = ScriptSocketTable.HandleOf(this);
    auto gone = [&self] { return ScriptSocketTable.ResolveExact(self) == nullptr; };

    // 1. One packet, copied out and handed back at once.
    bool havePacket = false;
    RakNet::SystemAddress sender;
    if (m_tcpRunning) {
        if (RakNet::Packet* packet = m_tcp->Receive()) {
            size_t length = 0;
            while (length < packet->length && packet->data[length] != 0) ++length;
            if (g_packetText.size() < length + 1) g_packetText.resize(length + 1);
            memcpy(g_packetText.data(), packet->data, length);
            g_packetText[length] = 0;
            sender = packet->systemAddress;
            m_tcp->DeallocatePacket(packet);
            havePacket = true;
        }
    }

    // 2, 3. The outcome of a connection attempt.
    if (m_attempt) {
        bool done = false, ok = false, timedOut = false;
        RakNet::SystemAddress address;
        {
            std::lock_guard<std::mutex> lock(g_attemptMutex);
            done = m_attempt->done;
            ok = m_attempt->ok;
            address = m_attempt->address;
            timedOut = !done && m_attempt->timedOut;
        }
        if (done || timedOut) {
            if (timedOut) {
                AbandonAttempt();
            } else {
                m_attempt.reset();
            }
            if (done && ok) {
                m_started = true;
                m_remote = address;
                if (CScript* owner = BeginSocketCall(*this, m_newConnFunc)) {
                    owner->EndCall();
                    if (gone()) return false;
                }
            } else {
                m_started = false;
                if (CScript* owner = BeginSocketCall(*this, m_lostConnFunc)) {
                    owner->EndCall();
                    if (gone()) return false;
                }
            }
        }
    }
    if (!m_tcpRunning) return true;
    // The library's own records of attempts; the attempt record above is the one that counts.
    m_tcp->HasCompletedConnectionAttempt();
    m_tcp->HasFailedConnectionAttempt();

    // 4. A new client.
    const RakNet::SystemAddress incoming = m_tcp->HasNewIncomingConnection();
    if (incoming != RakNet::UNASSIGNED_SYSTEM_ADDRESS) {
        if (!AcceptClient(incoming)) return false;
        if (!m_tcpRunning) return true;
    }

    // 5. A lost client: one closed by CloseClient first, else one the library reports.
    bool reported = false;
    for (size_t i = 0; i < MAX_SOCKET_CLIENTS && !reported; ++i) {
        if (!m_closedPending[i]) continue;
        m_closedPending[i] = false;
        reported = true;
        if (!ReportClient(m_lostConnFunc, static_cast<int>(i), m_closedAddress[i])) return false;
    }
    if (!reported && m_tcpRunning) {
        const RakNet::SystemAddress lost = m_tcp->HasLostConnection();
        int index = lost != RakNet::UNASSIGNED_SYSTEM_ADDRESS ? FindClient(lost) : -1;
        // A client that came and went between two pumps: its arrival, and the ones queued before
        // it, are filed first, or its entry would never be freed.
        while (index < 0 && m_serverMode && lost != RakNet::UNASSIGNED_SYSTEM_ADDRESS) {
            const RakNet::SystemAddress next = m_tcp->HasNewIncomingConnection();
            if (next == RakNet::UNASSIGNED_SYSTEM_ADDRESS) break;
            if (!AcceptClient(next)) return false;
            if (!m_tcpRunning) return true;
            index = FindClient(lost);
        }
        if (index >= 0) {
            if (!ReportClient(m_lostConnFunc, index, lost)) return false;
            // The call may have stopped the socket or closed the entry already.
            if (m_clients.entries[index] == lost) {
                m_clients.entries[index] = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
                --m_clients.count;
            }
        }
    }

    // 6. The packet.
    if (havePacket && m_owner && m_dataFunc[0]) {
        CScript* owner = m_owner;
        owner->BeginCall(m_dataFunc);
        owner->PushEntity(SocketRef(this));
        if (m_serverMode) {
            const int index = FindClient(sender);
            owner->PushInteger(index >= 0 ? index : SOCKET_ALL_CLIENTS);
        }
        owner->PushString(g_packetText.data());
        owner->EndCall();
        if (gone()) return false;
    }
    return true;
}

void CScriptSocket::DropQueued() {
    if (!m_tcpRunning) return;
    // Bounded, so a peer that sends without pause cannot keep the tick here.
    for (int i = 0; i < 256; ++i) {
        RakNet::Packet* packet = m_tcp->Receive();
        if (!packet) break;
        m_tcp->DeallocatePacket(packet);
    }
    for (int i = 0; i < 256 && m_tcp->HasNewIncomingConnection() != RakNet::UNASSIGNED_SYSTEM_ADDRESS; ++i) {
    }
    for (int i = 0; i < 256 && m_tcp->HasLostConnection() != RakNet::UNASSIGNED_SYSTEM_ADDRESS; ++i) {
    }
    m_tcp->HasCompletedConnectionAttempt();
    m_tcp->HasFailedConnectionAttempt();
}

CScriptSocket* CreateScriptSocket() {
    return ScriptSocketTable.Allocate();
}

CScriptSocket* GetScriptSocket(size_t id) {
    return ScriptSocketTable.Lookup(id);
}

CScriptSocket* ResolveScriptSocket(const CEntityHandle& handle) {
    return ScriptSocketTable.ResolveExact(handle);
}

void FileScriptSocket(CScriptSocket* socket, CScript* script) {
    if (!socket || !script || !script->Owned()) return;
    if (script->Owned()->Add(OWNED_SOCKET, SocketRef(socket))) socket->m_filedIn = script;
}

bool DeleteScriptSocket(CScriptSocket* socket) {
    if (!socket || ScriptSocketTable.Lookup(socket->m_id) != socket) return false;
    if (CScript* script = socket->m_filedIn) {
        socket->m_filedIn = nullptr;
        if (script->Owned()) script->Owned()->Forget(OWNED_SOCKET, SocketRef(socket));
    }
    return ScriptSocketTable.Delete(socket);
}

void DeleteAllScriptSockets() {
    for (size_t id = 0; id < MAX_SOCKETS; ++id)
        if (CScriptSocket* socket = ScriptSocketTable.Lookup(id)) DeleteScriptSocket(socket);
    StopAttemptWorker();
}

void InstallScriptSockets() {
    OwnedKindHooks hooks;
    hooks.destroy = DestroyOwnedSocket;
    SetOwnedKindHooks(OWNED_SOCKET, hooks);
    CEntityKindHooks kind;
    kind.liveCount = [] { return ScriptSocketTable.Count(); };
    kind.releaseAll = DeleteAllScriptSockets;
    SetEntityKindHooks(EntityKind::Socket, kind);
}

// Sockets in slot order, each checked again after every call its pump makes: a function may
// stop or delete its own socket or another one, and a new socket may take a freed slot.
void PulseScriptSockets() {
    WatchCurrentAttempt();
    CEntityHandle live[MAX_SOCKETS];
    size_t count = 0;
    for (size_t id = 0; id < MAX_SOCKETS; ++id)
        if (const CScriptSocket* socket = ScriptSocketTable.Lookup(id))
            live[count++] = ScriptSocketTable.HandleOf(socket);
    for (size_t i = 0; i < count; ++i) {
        CScriptSocket* socket = ScriptSocketTable.ResolveExact(live[i]);
        if (!socket) continue;
        if (!socket->m_dataFunc[0]) {
            socket->DropQueued();
            continue;
        }
        socket->Pump();
    }
}
