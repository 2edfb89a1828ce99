// Arbitrary bytes as an HTTP response: the header reader, the status and header parsing, the
// length checks and the body cap, fed in pieces whose sizes come from the input too.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/http_client.h"

namespace {

class CFuzzSource : public IHttpSource {
public:
    CFuzzSource(const uint8_t* data, size_t size, size_t step) : m_data(data), m_size(size), m_step(step) {}
    long Read(uint8_t* out, size_t size) override {
        size_t n = std::min({size, m_step, m_size - m_at});
        std::memcpy(out, m_data + m_at, n);
        m_at += n;
        return static_cast<long>(n);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_step;
    size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t step = 1 + data[0] % 64;
    // An exact-size copy, so a read past the end is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    CFuzzSource source(bytes.data(), bytes.size(), step);
    SHttpResponse response;
    const EHttpRead result = ReadHttpResponse(source, 4096, response);
    if (result == EHttpRead::Ok && response.body.size() > 4096) __builtin_trap();
    if (response.head.location.size() > HTTP_MAX_HOST + HTTP_MAX_PATH) __builtin_trap();
    ParseHttpResponseHead(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    SHttpLocation where;
    if (result == EHttpRead::Redirect && ParseHttpLocation(response.head.location, where)) BuildHttpRequest(where);
    return 0;
}
