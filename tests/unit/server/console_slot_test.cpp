#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "server/game_loop.h"
#include "server/server_state.h"

// The main thread offers lines while the game loop takes them: every line arrives once, whole
// and in order, and an offer waits while the slot is full.
TEST(ConsoleSlotThread, HandsOverEveryLineInOrder) {
    g_running = true;
    constexpr int kLines = 200;
    std::vector<std::string> taken;
    std::thread consumer([&] {
        char line[256];
        while (static_cast<int>(taken.size()) < kLines) {
            if (TakeConsoleLine(line, sizeof(line)))
                taken.emplace_back(line);
            else
                std::this_thread::yield();
        }
    });
    for (int i = 0; i < kLines; ++i) {
        std::string line = "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i), 'x') + "\n";
        ASSERT_TRUE(OfferConsoleLine(line.c_str()));
    }
    consumer.join();
    ASSERT_EQ(taken.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        EXPECT_EQ(taken[i], "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i), 'x') + "\n");
    }
    char line[256];
    EXPECT_FALSE(TakeConsoleLine(line, sizeof(line)));
}

TEST(ConsoleSlotThread, WaitingOfferGivesUpWhenStopped) {
    g_running = true;
    ASSERT_TRUE(OfferConsoleLine("first\n"));
    std::thread stopper([] { g_running = false; });
    // The slot is full: the offer waits until the running flag is cleared, then drops the line.
    EXPECT_FALSE(OfferConsoleLine("second\n"));
    stopper.join();
    char line[256];
    ASSERT_TRUE(TakeConsoleLine(line, sizeof(line)));
    EXPECT_STREQ(line, "first\n");
    g_running = true;
}
