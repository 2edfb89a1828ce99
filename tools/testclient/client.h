#pragma once
// A game client for tests: one network peer per instance, connected to a server on the
// loopback interface. Messages are built with the test client's own encoder; everything
// received is logged and kept in a queue that tests wait on.
//
// Threads: every method may be called from any thread. Received messages are taken from the
// network library by Poll(), which every Wait* call runs while it waits; a test that only
// sends can call Poll() itself. Many instances may live in one process.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PacketPriority.h"
#include "RakNetTypes.h"
#include "testclient/encoder.h"
#include "testclient/received.h"

namespace RakNet {
class RakPeerInterface;
}

enum class EClientEvent : uint8_t {
    Accepted,
    ConnectionFailed,  // no answer, or the attempt was refused outright
    NoFreeSlots,
    Banned,
    InvalidPassword,
    IncompatibleProtocol,
    AlreadyConnected,
    RecentlyConnected,
    Disconnected,  // the server closed the connection
    Lost,          // the connection timed out
};

// "accepted", "failed", "no_free_slots", "banned", "invalid_password", "incompatible",
// "already_connected", "recently_connected", "disconnected", "lost".
const char* ClientEventName(EClientEvent event);
bool ParseClientEvent(const std::string& name, EClientEvent& out);
// Every outcome of a connection attempt but Accepted.
bool IsConnectionRefusal(EClientEvent event);

class CTestClient {
public:
    explicit CTestClient(std::string name = "client");
    ~CTestClient();
    CTestClient(const CTestClient&) = delete;
    CTestClient& operator=(const CTestClient&) = delete;

    // Starts a connection attempt to host:port (a loopback address). The outcome arrives as
    // an event: WaitForConnection gives it.
    bool Connect(uint16_t port, const std::string& password = std::string(), const std::string& host = "127.0.0.1");
    // Accepted or the refusal; nothing when no outcome arrived in time.
    std::optional<EClientEvent> WaitForConnection(int timeoutMs);
    // Waits for (and consumes) an event of that kind, pumping meanwhile.
    bool WaitForEvent(EClientEvent event, int timeoutMs);

    bool Send(const CWireWriter& message, PacketPriority priority = HIGH_PRIORITY,
              PacketReliability reliability = RELIABLE_ORDERED, char channel = 0);
    bool SendBytes(const std::vector<uint8_t>& message, PacketPriority priority = HIGH_PRIORITY,
                   PacketReliability reliability = RELIABLE_ORDERED, char channel = 0);

    // Takes the first queued message of that family and sub-ID (earlier ones of other kinds
    // stay queued), waiting for it up to the time-out.
    std::optional<SReceivedMessage> WaitForMessage(uint8_t family, uint8_t subId, int timeoutMs);
    // The same for the first message the predicate accepts (for example either the accept or
    // the reject of a connect request).
    std::optional<SReceivedMessage> WaitForMessageIf(const std::function<bool(const SReceivedMessage&)>& match,
                                                     int timeoutMs);
    std::vector<SReceivedMessage> TakeMessages();
    std::vector<EClientEvent> TakeEvents();

    // Closes the connection with a notice to the server and waits (briefly) until it left.
    void Disconnect();
    bool IsConnected() const;

    // Moves everything the network library received into the queues.
    void Poll();

    // Log destination for received messages and events; nullptr silences the client.
    void SetLog(std::ostream* out);
    // Time without an answer after which the connection counts as lost (the library's
    // default is 10 s).
    void SetTimeoutMs(unsigned ms);
    const std::string& Name() const { return m_name; }

private:
    bool EnsurePeer();
    void Log(const std::string& line);

    const std::string m_name;
    RakNet::RakPeerInterface* m_peer = nullptr;
    RakNet::SystemAddress m_server;
    unsigned m_timeoutMs = 0;

    mutable std::mutex m_mutex;  // queues, state and log
    std::mutex m_pollMutex;      // one Receive loop at a time
    std::deque<SReceivedMessage> m_messages;
    std::deque<EClientEvent> m_events;
    bool m_connected = false;
    std::ostream* m_log;
};
