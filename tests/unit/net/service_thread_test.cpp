// One thread per service: a second start while one runs changes nothing, a stop wakes and
// joins, a finished body can be started again, and after Close nothing starts.
#include "net/service_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(ServiceThreadThread, OneThreadStopWakesAndCloseRefuses) {
    CServiceThread service;
    std::atomic<int> bodies{0};
    std::atomic<int> rounds{0};
    auto body = [&] {
        ++bodies;
        while (!service.WaitFor(60000)) ++rounds;  // only a wake or the stop ends a wait early
    };
    ASSERT_TRUE(service.Start("qf-test", body));
    EXPECT_FALSE(service.Start("qf-test", body));
    EXPECT_TRUE(service.Running());
    service.Wake();
    while (rounds.load() == 0) service.Wake();
    service.Stop();  // would wait a minute if the stop did not wake the thread
    EXPECT_FALSE(service.Running());
    EXPECT_EQ(bodies.load(), 1);

    // A body that returned by itself is joined by the next start.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(service.Start("qf-test", [&] { ran = true; }));
    while (service.Running()) service.Wake();
    ASSERT_TRUE(service.Start("qf-test", body));
    while (bodies.load() < 2) std::this_thread::yield();
    EXPECT_TRUE(ran.load());

    service.Close();
    EXPECT_FALSE(service.Running());
    EXPECT_FALSE(service.Start("qf-test", body));
}
