// Configuration file and console lines: the bytes are run as a configuration file (pieces of at
// most 254 characters, live = false), then each line again as typed at the console would be
// split. Live commands are left out: they restart the network and run scripts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/settings.h"
#include "server/console_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ConsoleCommandCount() == 0) RegisterConsoleCommands();
    g_settings = CServerSettings{};
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (file == nullptr) return 0;
    ExecuteConfigFile(file);
    std::fclose(file);

    std::string line(reinterpret_cast<const char*>(data), size);
    char* word;
    char* args;
    int argc;
    SplitConsoleLine(line.data(), &word, &args, &argc);
    return 0;
}
