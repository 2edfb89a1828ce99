#pragma once
// Script sockets: plain TCP servers and clients that scripts run over the network library's
// TCPInterface. The game loop pumps every socket once per tick (PulseScriptSockets) and reports
// what happened by calling functions of the owning script by name.
//
// A connection attempt never runs on the game loop: one worker of this layer resolves the host
// and runs the library's blocking connect, one attempt at a time (the library's name lookup is
// not reentrant). An attempt still pending after ten seconds is aborted (its descriptor is shut
// down, the library closes it) and fails. A socket stopped or deleted mid-attempt hands its TCP
// object to the attempt, which stops and frees it once the connect has returned; the socket
// (or its slot) is free at once.
//
// Thread: game loop (and main during start-up); the worker touches only the attempt records and
// the TCP objects they hold.  Lock: the attempt lock (a leaf, src/server/locks.h) guards the
// attempt records and the worker's queue; the pump takes no script lock.

#include <cstdint>
#include <memory>

#include "RakNetTypes.h"
#include "world/entity_table.h"

namespace RakNet {
class TCPInterface;
}
class CScript;
struct SocketConnectAttempt;

constexpr size_t MAX_SOCKET_CLIENTS = 128;
constexpr size_t MAX_SOCKET_FUNC_CHARS = 127;
constexpr uint8_t SOCKET_ALL_CLIENTS = 255;  // also the index of a sender without an entry
constexpr uint32_t SOCKET_CONNECT_TIMEOUT_MS = 10000;

struct CScriptSocketClients {
    uint8_t count = 0;
    RakNet::SystemAddress entries[MAX_SOCKET_CLIENTS];  // unassigned at first
};

class CScriptSocket {
public:
    explicit CScriptSocket(size_t id);
    ~CScriptSocket();
    CScriptSocket(const CScriptSocket&) = delete;
    CScriptSocket& operator=(const CScriptSocket&) = delete;

    size_t GetId() const { return m_id; }

    // Listens on every interface. False when started, connecting, or the port cannot be bound.
    bool Start(uint16_t port, uint16_t maxClients);
    // Queues a connection attempt; its outcome arrives through the pump. False (and nothing
    // queued) when started or already connecting; otherwise false as well, since the address is
    // never known at once.
    bool Connect(const char* host, uint16_t port);
    void Stop();
    // The text up to its end; index 255 is every client of a server socket, a client socket
    // sends to its server whatever the index.
    void Send(const char* text, uint8_t index);
    // Closes a server socket's client; the next pump reports the loss once.
    void CloseClient(uint8_t index);

    void SetDataFunc(const char* name);
    void SetNewConnFunc(const char* name);
    void SetLostConnFunc(const char* name);

    bool Connecting() const { return m_attempt != nullptr; }
    // One pump step; false when a call made the socket go away (it must not be touched).
    bool Pump();
    // For a socket that reports nothing (no data function): drops what its TCP object queued,
    // so a peer cannot make the queues grow until the socket stops.
    void DropQueued();

    uint8_t m_id;
    bool m_started = false;
    bool m_serverMode = false;
    CScriptSocketClients m_clients;
    RakNet::SystemAddress m_remote;
    CScript* m_owner = nullptr;    // whose functions are called; null: reports nothing
    CScript* m_filedIn = nullptr;  // whose record lists it (the owner or the loading script)
    char m_dataFunc[MAX_SOCKET_FUNC_CHARS + 1] = "";
    char m_newConnFunc[MAX_SOCKET_FUNC_CHARS + 1] = "";
    char m_lostConnFunc[MAX_SOCKET_FUNC_CHARS + 1] = "";

private:
    // Hands the TCP object to a pending attempt (which stops and frees it) and takes a new one.
    void AbandonAttempt();
    void StopTcp();
    int FindClient(const RakNet::SystemAddress& address) const;
    // func(socket, client index, IP, port); false when the call made the socket go away.
    bool ReportClient(const char* func, int index, const RakNet::SystemAddress& address);
    // Files a new client in the first free entry (index 255 when all are taken) and reports it.
    bool AcceptClient(const RakNet::SystemAddress& incoming);

    std::shared_ptr<RakNet::TCPInterface> m_tcp;
    bool m_tcpRunning = false;
    std::shared_ptr<SocketConnectAttempt> m_attempt;
    // A client closed by CloseClient, reported by the next pump.
    bool m_closedPending[MAX_SOCKET_CLIENTS] = {};
    RakNet::SystemAddress m_closedAddress[MAX_SOCKET_CLIENTS];
};

using CScriptSocketTable = CEntityTable<CScriptSocket, MAX_SOCKETS, EntityKind::Socket>;
extern CScriptSocketTable ScriptSocketTable;

// A new idle socket in the first free slot; null when all 50 are taken.
CScriptSocket* CreateScriptSocket();
CScriptSocket* GetScriptSocket(size_t id);
// The socket behind a handle, only while it is the very socket the handle was made for.
CScriptSocket* ResolveScriptSocket(const CEntityHandle& handle);
// Files the socket with the script (destroyed when the script unloads or removes it).
void FileScriptSocket(CScriptSocket* socket, CScript* script);
// Unlists it from its record, stops it and frees its slot. False for null or a stale socket.
bool DeleteScriptSocket(CScriptSocket* socket);
// Every socket, then the connect worker (shutdown, tests).
void DeleteAllScriptSockets();

// The ownership hooks and the Socket kind's hooks. Once at start-up.
void InstallScriptSockets();
