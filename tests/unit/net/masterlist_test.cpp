// The announcer's request, worked out by hand, and its schedule on an injected clock.
#include "net/masterlist.h"

#include <gtest/gtest.h>

TEST(MasterList, RequestText) {
    EXPECT_EQ(BuildAnnounceRequest("list.example:8080", 2301),
              "POST /report.php HTTP/1.0\r\n"
              "Host: list.example:8080\r\n"
              "User-Agent: QF-Server/0.1\r\n"
              "Content-type: application/x-www-form-urlencoded\r\n"
              "Content-length: 9\r\n"
              "\r\n"
              "port=2301");
    EXPECT_NE(BuildAnnounceRequest("h", 65535).find("Content-length: 10\r\n\r\nport=65535"), std::string::npos);
    // Longer than the 255 characters a one-byte length could hold: kept whole.
    const std::string host(300, 'h');
    const std::string request = BuildAnnounceRequest(host, 1);
    EXPECT_GT(request.size(), 300u);
    EXPECT_EQ(request.substr(request.size() - 6), "port=1");
}

TEST(MasterList, ScheduleOnAnInjectedClock) {
    CAnnounceSchedule s;
    const uint64_t start = 1000;  // a machine just booted: the first round is still at once
    EXPECT_TRUE(s.AnnounceDue(start));
    EXPECT_TRUE(s.ResolveDue(start));
    s.MarkAnnounced(start);
    s.MarkResolved(start);
    EXPECT_FALSE(s.AnnounceDue(start + 149999));
    EXPECT_EQ(s.UntilNextRound(start + 100000), 50000u);
    EXPECT_TRUE(s.AnnounceDue(start + 150000));
    EXPECT_EQ(s.UntilNextRound(start + 150000), 0u);
    EXPECT_FALSE(s.ResolveDue(start + 3599999));
    EXPECT_TRUE(s.ResolveDue(start + 3600000));
}
