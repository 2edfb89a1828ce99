#pragma once
// Scripted runs of the test client: one step per line.
//
//   connect <port> [password]          start a connection attempt to 127.0.0.1
//   expect_event <event> <timeout_ms>  e.g. accepted, invalid_password, banned, disconnected
//   send <family> <sub-ID> [hex...]    header of that family, then the bytes (bit-wise after it)
//   send_stamped <family> <sub-ID> [hex...]  the same behind an ID_TIMESTAMP prefix
//   send_raw <hex...>                  the whole message as given
//   expect <family> <sub-ID> <timeout_ms>
//   expect_none <family> <sub-ID> <ms> nothing of that kind arrives within the time
//   wait <ms>
//   disconnect
// Blank lines and lines beginning with "#" are skipped; numbers are decimal or 0x hex.

#include <iosfwd>
#include <string>
#include <vector>

class CTestClient;

struct SScriptResult {
    bool ok = true;
    size_t failedStep = 0;  // 1-based line of the first failure
    std::string message;
};

SScriptResult RunClientScript(CTestClient& client, const std::vector<std::string>& steps, std::ostream& log);
