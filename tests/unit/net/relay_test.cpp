#include "net/relay.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct DecisionCase {
    const char* name;
    float receiver[3];
    uint8_t world;
    uint64_t lastSent;
    uint64_t now;
    bool farAllowed;
    RelayDecision expected;
    uint64_t stampAfter;
};

// Subject at (10, 20, 30) in world 0; radius 250, minimum interval 250 ms.
TEST(RelayRules, DecisionTable) {
    const CRelayRules rules(250, 250);
    const float subject[3] = {10.0f, 20.0f, 30.0f};
    const DecisionCase cases[] = {
        {"same spot", {10, 20, 30}, 0, 0, 5000, true, RELAY_NEAR, 5000},
        {"exactly on the radius is near", {260, 20, 30}, 0, 0, 5000, true, RELAY_NEAR, 5000},
        {"near ignores a fresh stamp", {110, 20, 30}, 0, 4999, 5000, true, RELAY_NEAR, 5000},
        {"3-4-5 diagonal on the radius", {160, 220, 30}, 0, 4999, 5000, true, RELAY_NEAR, 5000},
        {"just past the radius waits", {260.1f, 20, 30}, 0, 4800, 5000, true, RELAY_SKIP, 4800},
        {"far after a full interval", {410, 20, 30}, 0, 4750, 5000, true, RELAY_FAR, 5000},
        {"far one ms short", {410, 20, 30}, 0, 4751, 5000, true, RELAY_SKIP, 4751},
        {"far with a zero stamp goes at once", {410, 20, 30}, 0, 0, 5000, true, RELAY_FAR, 5000},
        {"other world near by distance still waits", {10, 20, 30}, 1, 4500, 5000, true, RELAY_SKIP, 4500},
        {"other world after four intervals", {10, 20, 30}, 1, 4000, 5000, true, RELAY_FAR, 5000},
        {"other world one ms short", {9999, 20, 30}, 7, 4001, 5000, true, RELAY_SKIP, 4001},
        {"nearby-only: near", {200, 20, 30}, 0, 0, 5000, false, RELAY_NEAR, 5000},
        {"nearby-only: far gets nothing, no stamp", {300, 20, 30}, 0, 0, 5000, false, RELAY_SKIP, 0},
        {"nearby-only: other world nothing", {10, 20, 30}, 3, 0, 5000, false, RELAY_SKIP, 0},
    };
    for (const DecisionCase& c : cases) {
        uint64_t stamp = c.lastSent;
        EXPECT_EQ(DecideRelay(rules, subject, 0, c.receiver, c.world, stamp, c.now, c.farAllowed), c.expected)
            << c.name;
        EXPECT_EQ(stamp, c.stampAfter) << c.name;
    }
}

TEST(RelayRules, FromSettingsValues) {
    const CRelayRules rules(100, 40);
    EXPECT_FLOAT_EQ(rules.radius, 100.0f);
    EXPECT_EQ(rules.farInterval, 40u);
    EXPECT_EQ(rules.otherWorldInterval, 160u);
}

// Over one second of reports every 10 ms, a far receiver in the same world gets at most four,
// one in another world at most one, as the stamps rate-limit them.
TEST(RelayRules, RateOverOneSecond) {
    const CRelayRules rules(250, 250);
    const float subject[3] = {0, 0, 0};
    const float far[3] = {400, 0, 0};
    uint64_t farStamp = 0, otherStamp = 0;
    int farCount = 0, otherCount = 0;
    const uint64_t start = 100000;
    for (uint64_t t = start; t < start + 1000; t += 10) {
        farCount += DecideRelay(rules, subject, 0, far, 0, farStamp, t, true) == RELAY_FAR;
        otherCount += DecideRelay(rules, subject, 0, far, 2, otherStamp, t, true) == RELAY_FAR;
    }
    EXPECT_EQ(farCount, 4);
    EXPECT_EQ(otherCount, 1);
}

}  // namespace
