// Client chat and command lines: the split into command word and arguments, and the chat
// line built for the console and the log, must hold their caps for any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "net/family_game_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const CommandLineSplit split = SplitCommandLine(line);
    if (split.command.size() > COMMAND_WORD_MAX || split.arguments.size() > COMMAND_ARGUMENTS_MAX) std::abort();
    if (split.arguments.find('\n') != std::string::npos) std::abort();
    const std::string chat = BuildChatLine("Name", line);
    if (chat.size() > 6 + CHAT_TEXT_MAX) std::abort();
    const std::string shown = SanitizeText(chat);
    for (char c : shown) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) std::abort();
    }
    return 0;
}
