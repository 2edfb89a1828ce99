/*
 * Drives one network peer as a game client: starts it on the first connect, sorts what arrives
 * into two queues and lets callers wait on those. Poll does the receiving: a packet whose first
 * byte reports on the connection becomes an event, others are parsed as messages. The Wait and
 * Take methods call Poll, then search or empty a queue. Sending works only once Poll has seen the
 * acceptance, because that is when the server address is recorded. m_pollMutex covers Connect and
 * the receive loop and is taken before m_mutex, which guards the queues.
 */
#include "testclient/client.h"

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "testclient/library.h"
#include "testclient/messages.h"

namespace {

struct SEventName {
    EClientEvent event;
    const char* name;
};

// Searched in both directions, by ClientEventName and ParseClientEvent. An event without a row
// here prints as "unknown" and cannot be parsed.
const SEventName EVENT_NAMES[] = {
    {EClientEvent::Accepted, "accepted"},
    {EClientEvent::ConnectionFailed, "failed"},
    {EClientEvent::NoFreeSlots, "no_free_slots"},
    {EClientEvent::Banned, "banned"},
    {EClientEvent::InvalidPassword, "invalid_password"},
    {EClientEvent::IncompatibleProtocol, "incompatible"},
    {EClientEvent::AlreadyConnected, "already_connected"},
    {EClientEvent::RecentlyConnected, "recently_connected"},
    {EClientEvent::Disconnected, "disconnected"},
    {EClientEvent::Lost, "lost"},
};

// The network library's identifiers that report on the connection.
bool EventOf(uint8_t id, EClientEvent& out) {
    switch (id) {
        case ID_CONNECTION_REQUEST_ACCEPTED:
            out = EClientEvent::Accepted;
            return true;
        case ID_CONNECTION_ATTEMPT_FAILED:
            out = EClientEvent::ConnectionFailed;
            return true;
        case ID_NO_FREE_INCOMING_CONNECTIONS:
            out = EClientEvent::NoFreeSlots;
            return true;
        case ID_CONNECTION_BANNED:
            out = EClientEvent::Banned;
            return true;
        case ID_INVALID_PASSWORD:
            out = EClientEvent::InvalidPassword;
            return true;
        case ID_INCOMPATIBLE_PROTOCOL_VERSION:
            out = EClientEvent::IncompatibleProtocol;
            return true;
        case ID_ALREADY_CONNECTED:
            out = EClientEvent::AlreadyConnected;
            return true;
        case ID_IP_RECENTLY_CONNECTED:
            out = EClientEvent::RecentlyConnected;
            return true;
        case ID_DISCONNECTION_NOTIFICATION:
            out = EClientEvent::Disconnected;
            return true;
        case ID_CONNECTION_LOST:
            out = EClientEvent::Lost;
            return true;
        // Leaves out untouched; Poll then tries the packet as a game message.
        default:
            return false;
    }
}

using Clock = std::chrono::steady_clock;

}  // namespace

const char* ClientEventName(EClientEvent event) {
    for (const SEventName& e : EVENT_NAMES)
        if (e.event == event) return e.name;
    return "unknown";
}

// The match is exact and case-sensitive; out keeps its old value when the name is not found.
bool ParseClientEvent(const std::string& name, EClientEvent& out) {
    for (const SEventName& e : EVENT_NAMES)
        if (name == e.name) {
            out = e.event;
            return true;
        }
    return false;
}

bool IsConnectionRefusal(EClientEvent event) {
    // Works by exclusion, so an enumerator added later counts as a refusal unless it is listed
    // here.
    return event != EClientEvent::Accepted && event != EClientEvent::Disconnected && event != EClientEvent::Lost;
}

CTestClient::CTestClient(std::string name) : m_name(std::move(name)), m_log(&std::cerr) {}

CTestClient::~CTestClient() {
    // No peer exists if Connect was never called or start-up failed. The members are read without
    // m_mutex, so other threads must be done with the client by now.
    if (!m_peer) return;
    // Shutdown sends the disconnection notice to the server and waits for it to leave.
    m_peer->Shutdown(m_connected ? 300 : 0);
    // Taken only after Shutdown, so the wait of up to 300 ms does not hold up other clients that
    // need the library.
    std::lock_guard<std::mutex> lock(TestClientLibraryMutex());
    RakNet::RakPeerInterface::DestroyInstance(m_peer);
}

// Creates the peer once and keeps it until the destructor. Connect calls it with m_pollMutex held,
// which keeps two threads from both creating one.
bool CTestClient::EnsurePeer() {
    if (m_peer) return true;
    TestClientStringCompressor();  // takes the library mutex itself
    RakNet::RakPeerInterface* peer;
    {
        // Start-up resolves the bind address with the C library's non-reentrant resolver.
        std::lock_guard<std::mutex> lock(TestClientLibraryMutex());
        peer = RakNet::RakPeerInterface::GetInstance();
        // Port 0 lets the system pick a free port, so several clients can run side by side.
        RakNet::SocketDescriptor socket(0, "127.0.0.1");
        if (peer->Startup(1, &socket, 1) != RakNet::RAKNET_STARTED) {
            // m_peer is still null after a failed start, so the next Connect tries again from
            // scratch.
            RakNet::RakPeerInterface::DestroyInstance(peer);
            peer = nullptr;
        }
    }
    if (!peer) {
        Log("could not start the network peer");
        return false;
    }
    // Send, Disconnect and SetTimeoutMs read m_peer under m_mutex, so it is published under the
    // same lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peer = peer;
    return true;
}

bool CTestClient::Connect(uint16_t port, const std::string& password, const std::string& host) {
    std::lock_guard<std::mutex> poll(m_pollMutex);
    // Has to come before the library mutex is locked below: EnsurePeer locks that mutex itself,
    // and it is not recursive.
    if (!EnsurePeer()) return false;
    // The library copies the password even when it is empty, so it always gets a pointer.
    std::unique_lock<std::mutex> library(TestClientLibraryMutex());  // the host name is resolved, as above
    // Up to six requests go out 250 ms apart, so an unanswered attempt is given up after about 1.5
    // s. A time-out of 0 leaves the library's default in force.
    RakNet::ConnectionAttemptResult result = m_peer->Connect(
        host.c_str(), port, password.data(), static_cast<int>(password.size()), nullptr, 0, 6, 250, m_timeoutMs);
    if (result != RakNet::CONNECTION_ATTEMPT_STARTED) {
        Log("connection attempt to " + host + ":" + std::to_string(port) + " not started (" +
            std::to_string(static_cast<int>(result)) + ")");
        return false;
    }
    return true;
}

void CTestClient::Poll() {
    std::lock_guard<std::mutex> poll(m_pollMutex);
    if (!m_peer) return;
    // The packet is handed back in the loop's step expression, so each continue below still frees
    // it.
    for (RakNet::Packet* p = m_peer->Receive(); p; m_peer->DeallocatePacket(p), p = m_peer->Receive()) {
        // The first byte is read next, so there must be one.
        if (p->length == 0) continue;
        EClientEvent event;
        if (EventOf(p->data[0], event)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (event == EClientEvent::Accepted) {
                m_server = p->systemAddress;
                m_connected = true;
                // Connect passed the time-out already, but SetTimeoutMs only stores a value given
                // between the attempt and its acceptance; this applies it.
                if (m_timeoutMs) m_peer->SetTimeoutTime(m_timeoutMs, m_server);
            } else if (event == EClientEvent::Disconnected || event == EClientEvent::Lost) {
                // Only the state changes: messages that arrived before the loss stay queued for
                // the caller.
                m_connected = false;
            }
            m_events.push_back(event);
            if (m_log) *m_log << "[" << m_name << "] event " << ClientEventName(event) << std::endl;
            continue;
        }
        SReceivedMessage message;
        if (!ParseReceivedMessage(p->data, p->length, message)) {
            // Log locks m_mutex itself, so this must stay ahead of the lock taken below.
            Log("ignored identifier " + std::to_string(p->data[0]) + " (" + std::to_string(p->length) + " bytes)");
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_log) {
            *m_log << "[" << m_name << "] recv " << int(message.family) << "/" << int(message.subId) << " ("
                   << p->length << " bytes) " << WireHex(p->data, p->length);
            std::string decoded = DescribeServerMessage(message);
            if (!decoded.empty()) *m_log << " = " << decoded;
            *m_log << std::endl;
        }
        // Moves the message away, so it has to follow the logging that still reads it.
        m_messages.push_back(std::move(message));
    }
}

// Takes the oldest outcome in the queue, which may stem from an earlier attempt whose result was
// not collected. Disconnected and Lost events are passed over and stay queued.
std::optional<EClientEvent> CTestClient::WaitForConnection(int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Poll();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (*it == EClientEvent::Accepted || IsConnectionRefusal(*it)) {
                    EClientEvent e = *it;
                    m_events.erase(it);
                    return e;
                }
            }
        }
        // Checked after polling and searching, so a time-out of 0 still makes one full pass.
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// An event queued before the call counts too. One call consumes one event, so two queued Lost
// events satisfy two calls.
bool CTestClient::WaitForEvent(EClientEvent event, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Poll();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (*it == event) {
                    m_events.erase(it);
                    return true;
                }
            }
        }
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<SReceivedMessage> CTestClient::WaitForMessage(uint8_t family, uint8_t subId, int timeoutMs) {
    return WaitForMessageIf([&](const SReceivedMessage& m) { return m.family == family && m.subId == subId; },
                            timeoutMs);
}

// The predicate runs with m_mutex held, so it must not call methods of this client that lock it,
// such as IsConnected. It sees messages that stay queued again on each pass, about every 2 ms, and
// should give the same answer each time.
std::optional<SReceivedMessage> CTestClient::WaitForMessageIf(const std::function<bool(const SReceivedMessage&)>& match,
                                                              int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Poll();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
                if (match(*it)) {
                    // Moved out first, because erase destroys the element.
                    SReceivedMessage m = std::move(*it);
                    m_messages.erase(it);
                    return m;
                }
            }
        }
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::vector<SReceivedMessage> CTestClient::TakeMessages() {
    // Runs before the lock below, since Poll locks m_mutex for each packet it queues.
    Poll();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SReceivedMessage> out(std::make_move_iterator(m_messages.begin()),
                                      std::make_move_iterator(m_messages.end()));
    // The moved-from messages are still elements of the queue until this removes them.
    m_messages.clear();
    return out;
}

std::vector<EClientEvent> CTestClient::TakeEvents() {
    Poll();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<EClientEvent> out(m_events.begin(), m_events.end());
    m_events.clear();
    return out;
}

bool CTestClient::Send(const CWireWriter& message, PacketPriority priority, PacketReliability reliability,
                       char channel) {
    // Whole bytes are sent: a message of 13 bits goes out as 2 bytes, the last 3 bits being zero.
    return SendBytes(message.Data(), priority, reliability, channel);
}

bool CTestClient::SendBytes(const std::vector<uint8_t>& message, PacketPriority priority, PacketReliability reliability,
                            char channel) {
    if (message.empty()) return false;
    RakNet::SystemAddress server;
    {
        // Only the address is copied under the lock. The peer can be used after it is released,
        // because m_peer is not replaced once set.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connected || !m_peer) return false;
        server = m_server;
    }
    // The library returns 0 when it rejects the message; true means it was taken for sending, not
    // that it was delivered.
    return m_peer->Send(reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()), priority,
                        reliability, channel, server, false) != 0;
}

void CTestClient::Disconnect() {
    RakNet::SystemAddress server;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connected || !m_peer) return;
        server = m_server;
        // Cleared before closing, so that Send on another thread refuses from here on and a second
        // Disconnect returns at once.
        m_connected = false;
    }
    m_peer->CloseConnection(server, true, 0, LOW_PRIORITY);
    // The notice goes out on the library's thread; wait until the connection is gone.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1000);
    // Gives up after 1000 ms even if the library still reports the connection. Nothing is received
    // here; packets that arrive meanwhile wait for the next Poll.
    while (Clock::now() < end && m_peer->GetConnectionState(server) != RakNet::IS_NOT_CONNECTED &&
           m_peer->GetConnectionState(server) != RakNet::IS_DISCONNECTED)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Log("disconnected");
}

bool CTestClient::IsConnected() const {
    // The answer is as fresh as the last Poll: a close by the server shows only after its notice
    // has been received.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected;
}

void CTestClient::SetLog(std::ostream* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The stream is borrowed and must outlive its use here. Every write to it happens under
    // m_mutex, so the old stream is no longer touched once this returns.
    m_log = out;
}

void CTestClient::SetTimeoutMs(unsigned ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeoutMs = ms;
    // Without a live connection the value is only stored; the next Connect and its acceptance use
    // it.
    if (m_peer && m_connected) m_peer->SetTimeoutTime(ms, m_server);
}

// Locks m_mutex, so callers must not hold it.
void CTestClient::Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_log) *m_log << "[" << m_name << "] " << line << std::endl;
}
