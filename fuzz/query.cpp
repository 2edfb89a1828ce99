// Arbitrary datagrams through the query parser, the reply writer and the whole handler.
#include "net/query.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "RakNetTypes.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        AddServerRule("mode", "fuzz");
        CQueryPlayerRow row;
        row.id = 1;
        std::strcpy(row.name, "Fuzzer");
        BuildQueryCacheFrom({row, row});
        return true;
    }();
    (void)ready;

    // An exact-size copy, so a read past the datagram is caught.
    std::vector<uint8_t> datagram(data, data + size);
    const CQueryRequest request = ParseQueryRequest(datagram.data(), datagram.size());
    std::vector<uint8_t> reply;
    auto cache = GetQueryCache();
    WriteQueryReply(request, cache.get(), reply);

    RakNet::SystemAddress sender("127.0.0.1", 40000);
    HandleQueryPacket(datagram.data(), datagram.size(), sender, nullptr);
    return 0;
}
