#include "core/game_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/game_loop.h"
#include "server/server_state.h"

namespace {

struct SRun {
    int poster;
    int sequence;
    std::thread::id thread;
    bool worldLockHeld;
};

// True when another thread cannot take the world lock now, that is, when some thread holds it.
bool WorldLockHeldElsewhere() {
    bool taken = false;
    std::thread probe([&] {
        taken = g_worldLock.try_lock();
        if (taken) g_worldLock.unlock();
    });
    probe.join();
    return !taken;
}

}  // namespace

// Several threads post while the game loop ticks: every task runs once, on the game loop, with
// the world lock held, and each poster's tasks run in the order it posted them.
TEST(GameLoopTasksThread, PostedWorkRunsOnTheLoopUnderTheWorldLockInPostingOrder) {
    constexpr int kPosters = 4;
    constexpr int kTasksEach = 50;
    g_running = true;
    DiscardGameLoopTasks();

    std::vector<SRun> runs;  // written only by the game loop's tasks
    std::atomic<int> done{0};
    std::thread::id loopId;
    std::thread loop([&] { RunGameLoopTicks(); });
    loopId = loop.get_id();

    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kTasksEach; ++i) {
                PostToGameLoop([&, p, i] {
                    runs.push_back(SRun{p, i, std::this_thread::get_id(), WorldLockHeldElsewhere()});
                    ++done;
                });
                if (i % 8 == 0) std::this_thread::yield();
            }
        });
    }
    for (std::thread& t : posters) t.join();
    while (done.load() < kPosters * kTasksEach) std::this_thread::yield();
    g_running = false;
    loop.join();
    g_running = true;

    ASSERT_EQ(runs.size(), static_cast<size_t>(kPosters * kTasksEach));
    std::vector<int> next(kPosters, 0);
    for (const SRun& run : runs) {
        EXPECT_EQ(run.thread, loopId);
        EXPECT_TRUE(run.worldLockHeld);
        ASSERT_EQ(run.sequence, next[run.poster]) << "poster " << run.poster;
        ++next[run.poster];
    }
}

// A task posted by a running task waits for the next tick instead of running in the same drain.
TEST(GameLoopTasks, TaskPostedWhileDrainingRunsOnTheNextDrain) {
    DiscardGameLoopTasks();
    std::vector<int> order;
    PostToGameLoop([&] {
        order.push_back(1);
        PostToGameLoop([&] { order.push_back(2); });
    });
    EXPECT_EQ(RunGameLoopTasks(), 1u);
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(RunGameLoopTasks(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(RunGameLoopTasks(), 0u);
}
