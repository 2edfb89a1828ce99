#pragma once
// A real peer on a loopback port and one test client connected and accepted through it, for
// tests of what the builders put on the wire as a client receives it. Script events are passed
// (no script runs). The network library's threads run behind the peer: name the tests
// ...Thread.
//
// Usage: derive; SetUp calls StartPeerWithClient, TearDown calls StopPeer before releasing
// whatever the test made.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "RakPeerInterface.h"
#include "core/names.h"
#include "core/settings.h"
#include "net/peer.h"
#include "net/peer_handle.h"
#include "script/events.h"
#include "testclient/client.h"
#include "world/player_pool.h"

class CConnectedClientTest : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    // Starts the peer for four players and connects the client until the server accepted him.
    void StartPeerWithClient(const char* clientName) {
        m_saved = g_settings;
        SetScriptEventSink(PassEvent);
        CopyBounded(g_settings.listen_ip, sizeof(g_settings.listen_ip), "127.0.0.1");
        g_settings.listen_port = 0;
        g_settings.max_players = 4;
        ASSERT_TRUE(StartNetwork());
        uint16_t port = 0;
        WithPeer([&](RakNet::RakPeerInterface* peer) { port = peer->GetMyBoundAddress().GetPort(); });
        m_client = std::make_unique<CTestClient>(clientName);
        m_client->SetLog(nullptr);
        ASSERT_TRUE(m_client->Connect(port));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::optional<EClientEvent> outcome;
        while (PlayerTable.Count() == 0 || !outcome) {
            ProcessNetwork();
            if (!outcome) outcome = m_client->WaitForConnection(5);
            ASSERT_LT(std::chrono::steady_clock::now(), end);
        }
        ASSERT_EQ(*outcome, EClientEvent::Accepted);
        m_client->TakeMessages();
    }

    // The client gone, the peer stopped, the players released, the settings as they were.
    void StopPeer() {
        m_client.reset();
        StopNetwork();
        ReleaseAllPlayers();
        SetScriptEventSink(nullptr);
        g_settings = m_saved;
    }

    // The messages of one family that arrive within the wait, in order.
    std::vector<SReceivedMessage> FamilyMessages(uint8_t family, int waitMs) {
        std::vector<SReceivedMessage> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            m_client->Poll();
            for (SReceivedMessage& m : m_client->TakeMessages())
                if (m.family == family) got.push_back(std::move(m));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return got;
    }
    // The same messages as their bytes.
    std::vector<Bytes> FamilyBytes(uint8_t family, int waitMs) {
        std::vector<Bytes> bytes;
        for (SReceivedMessage& m : FamilyMessages(family, waitMs)) bytes.push_back(std::move(m.bytes));
        return bytes;
    }

    CServerSettings m_saved;
    std::unique_ptr<CTestClient> m_client;

private:
    static bool PassEvent(const char*, const SEventArg*, size_t) { return true; }
};
